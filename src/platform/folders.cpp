#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

namespace Platform {
namespace {
QString Writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

bool IsSystemFileSystem(const QByteArray& type)
{
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
        "pstore", "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "bpf", "autofs", "binfmt_misc", "efivarfs", "overlay", "squashfs", "nsfs", "ramfs",
        "rpc_pipefs", "fuse.gvfsd-fuse", "fuse.portal"};
    return pseudo.contains(type);
}
} // namespace

QString PreferencesFolder() { return Writable(QStandardPaths::GenericConfigLocation); }
QString HomeFolder() { return QDir::homePath(); }

QString TrashFolder()
{
    return Writable(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

QStringList ApplicationsFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString DesktopFolder() { return Writable(QStandardPaths::DesktopLocation); }
QString DocumentsFolder() { return Writable(QStandardPaths::DocumentsLocation); }

QStringList Volumes()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        // The root stays even in a container, whose root is an overlay.
        if (volume.isRoot() || !IsSystemFileSystem(volume.fileSystemType()))
            roots << volume.rootPath();
    }
    return roots;
}

QString ProgramBeside(const QString& name, const QString& built)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString beside = QFileInfo(program).dir().filePath(name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    if (!built.isEmpty() && QFileInfo(built).isExecutable())
        return built;
    return QString();
}

} // namespace Platform
