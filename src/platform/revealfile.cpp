/*
 * Reveals an existing file in the desktop's file manager. AskFileManager hands the file's URI to
 * the file manager's ShowItems call on the session bus, or to a test hook in its place. Only when
 * that call is not delivered does RevealInFileManager open the parent folder through OpenUrl.
 */
#include "platform/revealfile.h"

#include "platform/weblinks.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

namespace Platform {
namespace {
ShowItemsHook& Hook()
{
    static ShowItemsHook hook;
    return hook;
}

bool AskFileManager(const QString& uri)
{
    if (Hook())
        return Hook()(uri);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus);
    if (!manager.isValid())
        return false;
    // A file manager that hangs is waited on for five seconds at most. A timeout comes back as an
    // error reply, not a ReplyMessage, so the parent folder is opened instead.
    manager.setTimeout(5000);
    const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"),
                                            QStringList{uri}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

void SetShowItemsHook(ShowItemsHook hook) { Hook() = std::move(hook); }

void RevealInFileManager(const QString& path)
{
    const QFileInfo item(path);
    if (path.isEmpty() || !item.exists())
        return;
    // The URI is fully encoded, so a name with spaces or non-ASCII letters reaches the file
    // manager as escaped bytes.
    if (AskFileManager(QUrl::fromLocalFile(item.absoluteFilePath()).toString(QUrl::FullyEncoded)))
        return;
    const QFileInfo parent(item.absolutePath());
    if (parent.exists() && parent.isDir())
        OpenUrl(QUrl::fromLocalFile(parent.absoluteFilePath()));
}

} // namespace Platform
