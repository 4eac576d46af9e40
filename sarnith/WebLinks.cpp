#include "sarnith/WebLinks.h"

#include "sarnith/Settings.h"

namespace sarnith::WebLinks {

namespace {

const QString kDefaultHost = QStringLiteral("https://www.vantrel.example");

QString host()
{
    QString value = settingText(QStringLiteral("WebHost"), kDefaultHost);
    // Only web addresses: anything else in the setting would hand the shell
    // something other than a page to open.
    const QUrl url(value);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty())
        value = kDefaultHost;
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

QUrl page(Page page)
{
    const char *path = "/";
    switch (page) {
    case Page::Main:
        path = "/";
        break;
    case Page::FreeDownloads:
        path = "/products/index.html";
        break;
    case Page::InternetProducts:
        path = "/internet/index.html";
        break;
    case Page::Developers:
        path = "/developers/index.html";
        break;
    case Page::Search:
        path = "/search/index.html";
        break;
    }
    return QUrl(host() + QLatin1String(path));
}

QUrl mail(Mail mail)
{
    QString name;
    QString fallback;
    switch (mail) {
    case Mail::Support:
        name = QStringLiteral("SupportMail");
        fallback = QStringLiteral("support@vantrel.example");
        break;
    case Mail::Suggestion:
        name = QStringLiteral("SuggestionMail");
        fallback = QStringLiteral("suggestions@vantrel.example");
        break;
    case Mail::Feature:
        name = QStringLiteral("FeatureMail");
        fallback = QStringLiteral("features@vantrel.example");
        break;
    case Mail::Bug:
        name = QStringLiteral("BugMail");
        fallback = QStringLiteral("bugs@vantrel.example");
        break;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Set as the path, so that a stored address cannot add headers or a body.
    url.setPath(settingText(name, fallback));
    return url;
}

} // namespace sarnith::WebLinks
