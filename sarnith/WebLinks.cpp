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
    // By the order of Page.
    static const char *const paths[] = {"/", "/products/index.html", "/internet/index.html", "/developers/index.html",
                                        "/search/index.html"};
    return QUrl(host() + QLatin1String(paths[int(page)]));
}

QUrl mail(Mail mail)
{
    // Setting name and default address, by the order of Mail.
    static const struct {
        const char *setting;
        const char *fallback;
    } addresses[] = {
        {"SupportMail", "support@vantrel.example"},
        {"SuggestionMail", "suggestions@vantrel.example"},
        {"FeatureMail", "features@vantrel.example"},
        {"BugMail", "bugs@vantrel.example"},
    };
    const auto &address = addresses[int(mail)];
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Set as the path, so that a stored address cannot add headers or a body.
    url.setPath(settingText(QLatin1String(address.setting), QLatin1String(address.fallback)));
    return url;
}

} // namespace sarnith::WebLinks
