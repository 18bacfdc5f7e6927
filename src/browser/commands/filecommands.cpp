/*
 * Carries out the Browse list's file commands straight on the file system with POSIX calls, then
 * checks the result before answering. Every step first asks the process-wide fault hook, so a test
 * can make it fail with a chosen errno. Typed names pass CheckTypedName and ChildPath before any
 * path is built, renames go through RenameNoReplace so no item is overwritten, and a move that
 * crosses volumes is copied by TreeCopy and undone if the original cannot go. A move to the Trash
 * is checked afterwards and put back when it landed outside a Trash folder.
 */
#include "browser/commands/filecommands.h"

#include "browser/commands/treecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace FileCommands {
namespace {

// A function-local static, so it exists before any command runs; left empty, every step runs
// unhindered.
FaultHook& Hook()
{
    static FaultHook hook;
    return hook;
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// An errno of zero leaves the detail empty; otherwise the system's text for it, in the local
// encoding.
Result Answer(Outcome outcome, const QString& path, int err = 0)
{
    return {outcome, path, err ? QString::fromLocal8Bit(std::strerror(err)) : QString()};
}

// Same device and inode, read with lstat so a link is compared and not its target: "a.txt" and
// "A.txt" on a volume that ignores case give one inode and count as the same item.
bool SameItem(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::lstat(Native(a).constData(), &sa) == 0 && ::lstat(Native(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// rename(2) that never replaces an existing item; 0 or the errno.
int RenameNoReplace(const QString& from, const QString& to)
{
    // A fault from the hook is returned before anything is renamed, as if the system had refused.
    if (const int fault = Hook() ? Hook()(Step::Rename, from) : 0)
        return fault;
    if (::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    // Kept at once, before later calls can change errno; only the three answers of a file system
    // without the no-replace flag lead on to the fallback, any other errno (EEXIST included) is
    // final.
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // A file system without the flag: test first, then the plain rename.
    if (ItemExists(to))
        return EEXIST;
    return ::rename(Native(from).constData(), Native(to).constData()) == 0 ? 0 : errno;
}

// The folder path a typed name is joined to, and the joined path, provided
// the result still lies directly in that folder.
QString ChildPath(const QString& folder, const QString& name)
{
    // Example: folder "/home/u" and name "../x" give child "/home/x", whose folder "/home" is not
    // "/home/u", so the empty string comes back; "a/b" fails the same way, its folder being
    // "/home/u/a".
    const QString parent = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString child = QDir::cleanPath(parent + QLatin1Char('/') + name);
    return QFileInfo(child).absolutePath() == parent ? child : QString();
}

bool IsInside(const QString& folder, const QString& item)
{
    // Both sides are canonical, but the item keeps its own last name, so a link in its place is
    // not followed. Example: item "/d/a" and folder "/d/a/b" match because "/d/a/b" starts with
    // "/d/a/"; folder "/d/ab" does not.
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString i = QFileInfo(QFileInfo(item).absolutePath()).canonicalFilePath()
        + QLatin1Char('/') + QFileInfo(item).fileName();
    return f == i || f.startsWith(i + QLatin1Char('/'));
}

Result MoveAcross(const QString& path, const QString& target)
{
    TreeCopy copy(Hook());
    if (const int err = copy.Copy(path, target))
        return Answer(err == EEXIST ? Outcome::NameTaken : Outcome::Refused, path, err);
    const bool folder = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
    if (const int err = copy.RemoveOriginal(path)) {
        // For a file, or a folder whose original OriginalTouched() reports untouched, the copy is
        // undone and the move refused; otherwise the copy is kept and the answer carries the
        // target path.
        if (!folder || !copy.OriginalTouched()) {
            copy.Undo(target);
            return Answer(Outcome::Refused, path, err);
        }
        return Answer(Outcome::PartlyMoved, target, err);
    }
    return Answer(Outcome::Done, target);
}

bool LooksLikeTrash(const QString& where)
{
    // Accepts a "files" folder whose parent is named "Trash" or starts with ".Trash-", or whose
    // grandparent is ".Trash"; a "files" folder at the root fails at cdUp.
    const QFileInfo info(where);
    if (!info.isAbsolute() || !ItemExists(where))
        return false;
    QDir files = info.dir();
    if (files.dirName() != QLatin1String("files") || !files.cdUp())
        return false;
    const QString trash = files.dirName();
    if (trash == QLatin1String("Trash") || trash.startsWith(QLatin1String(".Trash-")))
        return true;
    return files.cdUp() && files.dirName() == QLatin1String(".Trash");
}

// Puts back an item that the Trash move sent somewhere that is no Trash, and
// removes the record that went with it.
void TakeBack(const QString& where, const QString& path)
{
    const QFileInfo info(where);
    // If the item cannot go back without replacing something, its record and folders are left as
    // they are.
    if (RenameNoReplace(info.absoluteFilePath(), path) != 0)
        return;
    QDir base = info.absoluteDir();
    base.cdUp();
    QFile::remove(base.filePath(QStringLiteral("info/") + info.fileName()
                                + QStringLiteral(".trashinfo")));
    // rmdir removes only empty folders, so Trash folders still holding other items stay.
    base.rmdir(QStringLiteral("info"));
    base.rmdir(QStringLiteral("files"));
}

} // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

bool ItemExists(const QString& path)
{
    struct stat st;
    // A link whose target is gone still exists here; an empty path never does.
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0;
}

NameCheck CheckTypedName(const QString& name)
{
    // A single blank counts as not yet typed, not as a bad name.
    if (name.isEmpty() || name == QLatin1String(" "))
        return NameCheck::Incomplete;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return NameCheck::Invalid;
    for (QChar c : name) {
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char('?') || c.isNull())
            return NameCheck::Invalid;
    }
    return NameCheck::Valid;
}

bool MayChange(const QString& kind, const QString& path)
{
    // The kind is compared without regard to case; a fault from the hook counts as not writable.
    if (kind.compare(QLatin1String("volume"), Qt::CaseInsensitive) == 0)
        return false;
    if (Hook() && Hook()(Step::WriteCheck, path) != 0)
        return false;
    return QFileInfo(path).isWritable();
}

Result RenameItem(const QString& path, const QString& newName)
{
    if (!ItemExists(path))
        return Answer(Outcome::Missing, path);
    if (newName == QFileInfo(path).fileName())
        return Answer(Outcome::Unchanged, path);
    // An incomplete name is refused as invalid here, the same as a bad character.
    if (CheckTypedName(newName) != NameCheck::Valid)
        return Answer(Outcome::InvalidName, path);
    const QString target = ChildPath(QFileInfo(path).absolutePath(), newName);
    if (target.isEmpty())
        return Answer(Outcome::InvalidName, path);
    // A case-only change on a volume that ignores case finds the item itself.
    const bool self = SameItem(path, target);
    if (ItemExists(target) && !self)
        return Answer(Outcome::NameTaken, path);
    int err = RenameNoReplace(path, target);
    // On a case-only change the no-replace rename finds the target taken by the item itself and
    // answers EEXIST, so the plain rename is used.
    if (err == EEXIST && self)
        err = ::rename(Native(path).constData(), Native(target).constData()) == 0 ? 0 : errno;
    if (err == EEXIST)
        return Answer(Outcome::NameTaken, path);
    // The new name is also checked on disk, so a rename that reported success but left no target
    // is refused.
    if (err != 0 || !ItemExists(target))
        return Answer(Outcome::Refused, path, err);
    return Answer(Outcome::Done, target);
}

Result MoveItem(const QString& path, const QString& folder)
{
    if (!ItemExists(path) || !QFileInfo(folder).isDir())
        return Answer(Outcome::Missing, path);
    const QString target = ChildPath(folder, QFileInfo(path).fileName());
    if (target.isEmpty())
        return Answer(Outcome::Refused, path);
    if (ItemExists(target))
        return Answer(Outcome::NameTaken, path);
    // Only a real folder is tested: a link to a folder is moved as a link and cannot hold its own
    // target.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() && IsInside(folder, path))
        return Answer(Outcome::IntoItself, path);
    const int err = RenameNoReplace(path, target);
    // EXDEV means another file system, which rename cannot reach, so the item is copied there
    // instead.
    if (err == EXDEV)
        return MoveAcross(path, target);
    if (err == EEXIST)
        return Answer(Outcome::NameTaken, path);
    // Success needs the item at the target and gone from its old place.
    if (err != 0 || !ItemExists(target) || ItemExists(path))
        return Answer(Outcome::Refused, path, err);
    return Answer(Outcome::Done, target);
}

Result TrashItem(const QString& path)
{
    if (!ItemExists(path))
        return Answer(Outcome::Missing, path);
    if (const int fault = Hook() ? Hook()(Step::Trash, path) : 0)
        return Answer(Outcome::Refused, path, fault);
    // The Trash makes its own folder but not the folders above it, which a
    // fresh home may not have yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString where;
    if (!QFile::moveToTrash(path, &where) || ItemExists(path))
        return Answer(Outcome::Refused, path);
    // With no usable Trash folder, the Trash move may report success for a
    // move that went elsewhere; such an item is put back and the move refused.
    if (!LooksLikeTrash(where)) {
        TakeBack(where, path);
        // The path reported is the old one if the item got back there, otherwise wherever it still
        // lies.
        return Answer(Outcome::Refused, ItemExists(path) ? path : where);
    }
    return Answer(Outcome::Done, where);
}

Result MakeFolder(const QString& parent, const QString& name)
{
    if (!QFileInfo(parent).isDir())
        return Answer(Outcome::Missing, parent);
    switch (CheckTypedName(name)) {
    case NameCheck::Incomplete: return Answer(Outcome::Incomplete, parent);
    case NameCheck::Invalid: return Answer(Outcome::InvalidName, parent);
    case NameCheck::Valid: break;
    }
    const QString target = ChildPath(parent, name);
    if (target.isEmpty())
        return Answer(Outcome::InvalidName, parent);
    if (ItemExists(target))
        return Answer(Outcome::NameTaken, parent);
    int err = Hook() ? Hook()(Step::MakeFolder, target) : 0;
    // The mode is reduced by the process's umask; EEXIST here means another process made the name
    // after the check above.
    if (!err && ::mkdir(Native(target).constData(), 0777) != 0)
        err = errno;
    if (err == EEXIST)
        return Answer(Outcome::NameTaken, parent);
    if (err || !QFileInfo(target).isDir())
        return Answer(Outcome::Refused, parent, err);
    return Answer(Outcome::Done, target);
}

QString MovedPath(const QString& path, const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return path;
    if (path == from)
        return to;
    // The slash is needed, so from "/a/b" to "/c/b" turns "/a/b/x" into "/c/b/x" but leaves
    // "/a/bc" as it was.
    if (path.startsWith(from + QLatin1Char('/')))
        return to + path.mid(from.size());
    return path;
}

} // namespace FileCommands
