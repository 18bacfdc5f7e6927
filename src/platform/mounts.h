#pragma once
// The mounted file systems as the kernel's mount table lists them. Reading
// the table touches none of them, so a share or disk that stopped answering
// cannot hold whoever asks; a mount's names and sizes (statfs) are left to
// the code that then reads the volume on a worker. Thread-safe.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace Platform {

struct Mount {
    // The kernel's ids of this mount and of the mount it was made on; -1
    // where a table does not say.
    int id = -1;
    int parentId = -1;
    QString mountPoint;
    // The folder of its file system shown there: "/" unless a bind mount
    // shows only a part of it.
    QString root;
    QString device;       // the mount's source: a device node, a share, a name
    QByteArray type;      // "ext4", "nfs4", "fuse.sshfs"...
    QByteArray majorMinor; // the file system's id: bind mounts of one share it
    bool readOnly = false;
};

// The lines of a /proc/<pid>/mountinfo text, in order; a line out of its form
// is passed over.
QList<Mount> ParseMountInfo(const QByteArray& text);

// This process's mounts, later mounts over earlier ones at the same place
// left as they come (the last one is what the folder shows).
QList<Mount> Mounts();

// The mount a path lies on, judged by the path's text alone (no link in it
// is followed, nothing is asked of the file system); nothing for a relative
// path or an empty table. The path is followed down the tree of mounts as
// the kernel does: a mount made later over the same place, or over a folder
// above it, hides the earlier one and everything under it.
std::optional<Mount> MountOf(const QString& path, const QList<Mount>& mounts);

// A mount table arranged once for many lookups (MountOf for each file of a
// folder, and the mount a descriptor is on by its id).
class MountTree {
public:
    explicit MountTree(QList<Mount> mounts);
    // As MountOf; `path` must be absolute and clean (QDir::cleanPath).
    const Mount* Of(const QString& path) const;
    const Mount* ById(int id) const;
    const QList<Mount>& All() const { return m_mounts; }

private:
    const Mount* ByTextOrder(const QString& path) const;

    QList<Mount> m_mounts;
    // By a mount's id, the places in m_mounts of the mounts made on it.
    QHash<int, QList<int>> m_children;
    QHash<int, int> m_byId;
    int m_root = -1;
};

} // namespace Platform
