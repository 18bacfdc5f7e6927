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
} // namespace

QUrl MakerUrl(const QString& path)
{
    return QUrl(QLatin1String(kMakerHost) + path);
}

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
