#pragma once
// The user's standard folders, in place of the original platform's special
// folders. Everything Varolune keeps lives under PreferencesFolder().
#include "platform/mounts.h"

#include <QString>
#include <QStringList>

namespace Platform {

// The per-user preferences folder (XDG config home, normally ~/.config).
QString PreferencesFolder();
QString HomeFolder();
// The freedesktop.org Trash of the home volume (its "files" folder holds the items).
QString TrashFolder();
// Folders that hold desktop entries of installed applications, user's first.
QStringList ApplicationsFolders();
QString DesktopFolder();
QString DocumentsFolder();
// Mount points of the mounted volumes that hold user data (pseudo and system
// file systems such as proc, sysfs or tmpfs are left out, and bind mounts of
// a volume listed whole), from the mount table alone: a volume that stopped
// answering is listed without being asked.
QStringList Volumes();
QStringList Volumes(const QList<Mount>& mounts);

// A program of ours named `name` beside this one (where they are installed
// together), else `built` (where the build tree made it, for tests and
// benches run from elsewhere in it); empty when neither is executable.
QString ProgramBeside(const QString& name, const QString& built = QString());

} // namespace Platform
