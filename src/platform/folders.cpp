#include "platform/folders.h"

#include "platform/mounts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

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
        "rpc_pipefs", "fuse.gvfsd-fuse", "fuse.portal", "rootfs", "selinuxfs", "nfsd",
        "fuse.lxcfs", "sockfs", "pipefs"};
    return pseudo.contains(type);
}

bool IsSystemFolder(const QString& mountPoint)
{
    for (const QLatin1String system : {QLatin1String("/proc"), QLatin1String("/sys"), QLatin1String("/dev")})
        if (mountPoint == system || mountPoint.startsWith(system + u'/'))
            return true;
    return false;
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

QStringList Volumes(const QList<Mount>& mounts)
{
    QSet<QByteArray> wholeFileSystems;
    for (const Mount& mount : mounts)
        if (mount.root == u"/")
            wholeFileSystems.insert(mount.majorMinor);
    // A later mount at the same place hides the earlier one.
    QList<Mount> shown;
    for (const Mount& mount : mounts) {
        shown.removeIf([&](const Mount& hidden) { return hidden.mountPoint == mount.mountPoint; });
        shown.append(mount);
    }
    QStringList roots;
    for (const Mount& mount : shown) {
        // The root stays even in a container, whose root is an overlay.
        const bool root = mount.mountPoint == u"/";
        if (!root && (IsSystemFileSystem(mount.type) || IsSystemFolder(mount.mountPoint)))
            continue;
        // A bind mount shows a folder of a volume listed whole elsewhere.
        if (!root && mount.root != u"/" && wholeFileSystems.contains(mount.majorMinor))
            continue;
        roots << mount.mountPoint;
    }
    return roots;
}

QStringList Volumes()
{
    // From the mount table alone: asking each file system for its size would
    // wait on any share or disk that stopped answering.
    return Volumes(Mounts());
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
