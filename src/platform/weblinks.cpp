/*
 * Builds each address on the maker's server by appending a path to one fixed host. Opening a URL
 * goes through a test hook when one is set, otherwise through QDesktopServices.
 */
#include "platform/weblinks.h"

#include <QDesktopServices>

namespace Platform {
namespace {
OpenUrlHook& Hook()
{
    static OpenUrlHook hook;
    return hook;
}
const char kMakerHost[] = "https://www.quillfen.com";
QUrl& VersionOverride()
{
    static QUrl url;
    return url;
}
} // namespace

QUrl MakerUrl(const QString& path)
{
    return QUrl(QLatin1String(kMakerHost) + path);
}

QUrl VersionFileUrl()
{
    // An empty override means the built-in address; it is empty by default and again after
    // SetVersionFileUrl is given an empty URL.
    if (!VersionOverride().isEmpty())
        return VersionOverride();
    return MakerUrl(QStringLiteral("/varolune/downloads/version.txt"));
}

void SetVersionFileUrl(const QUrl& url) { VersionOverride() = url; }

QUrl ProductPageUrl() { return MakerUrl(QStringLiteral("/varolune/")); }

QUrl NewsFeedUrl() { return MakerUrl(QStringLiteral("/rss.xml")); }

QString SupportEmail()
{
    return QStringLiteral("support@quillfen.com");
}

void SetOpenUrlHook(OpenUrlHook hook) { Hook() = std::move(hook); }

bool OpenUrl(const QUrl& url)
{
    if (Hook())
        return Hook()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace Platform
