#pragma once

#include <QUrl>

namespace sarnith {

// The maker's web pages and mail addresses. The host and the addresses are
// settings (`WebHost`, `SupportMail`, `SuggestionMail`, `FeatureMail`,
// `BugMail`); the page paths are fixed.
namespace WebLinks {

enum class Page {
    Main,
    FreeDownloads,
    InternetProducts,
    Developers,
    Search
};
enum class Mail {
    Support,
    Suggestion,
    Feature,
    Bug
};

QUrl page(Page page);
QUrl mail(Mail mail);

} // namespace WebLinks

} // namespace sarnith
