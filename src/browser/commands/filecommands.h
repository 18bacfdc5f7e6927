#pragma once
// The file commands of the Browse list (rename, move, move to the Trash, new
// folder) as plain operations on paths, with no window. Each one checks what
// the file system answered and either did all it was asked or left the user's
// files as they were; the answer tells the window which alert to show.
#include <QString>
#include <functional>

namespace FileCommands {

enum class Command { Rename, Move, Trash, NewFolder };

enum class Outcome {
    Done,         // the file system now holds what was asked
    Unchanged,    // the new name is the old one: nothing to do
    Missing,      // the item or the folder it should go to is gone
    ReadOnly,     // a volume or a read-only item
    Incomplete,   // the typed name is empty or a single blank
    InvalidName,  // the typed name cannot be a file name here
    NameTaken,    // another item already has that name there
    IntoItself,   // a folder would be moved into itself or below it
    Refused,      // the file system refused; nothing was changed
    PartlyMoved,  // a folder was copied across volumes, but not all of the
                  // original could be removed afterwards (nothing is lost)
};

struct Result {
    Outcome outcome = Outcome::Refused;
    QString path;   // where the item now is (Done), or where it stays
    QString detail; // the system's reason for a refusal, for the log
};

struct AlertText {
    QString message;
    QString explanation;
};

// The alert a window shows for an outcome; empty for Done and Unchanged.
AlertText AlertFor(Command command, Outcome outcome);

// A name typed by the user, tested before any path is made from it.
enum class NameCheck { Valid, Incomplete, Invalid };
NameCheck CheckTypedName(const QString& name);

// Whether an item of that path exists, without following a symbolic link.
bool ItemExists(const QString& path);

// Rename, move and delete refuse volumes and read-only items.
bool MayChange(const QString& kind, const QString& path);

// Gives the item a new name in its own folder. A rename the file system
// refuses leaves the old name.
Result RenameItem(const QString& path, const QString& newName);

// Moves the item into a folder, also onto another volume (copy, check, then
// remove the original). Never replaces an item of the same name.
Result MoveItem(const QString& path, const QString& folder);

// Moves the item to the Trash. The item is never renamed where it stands; a
// name that is already in the Trash is the Trash's own business.
Result TrashItem(const QString& path);

// Makes a new folder of a typed name.
Result MakeFolder(const QString& parent, const QString& name);

// Where `path` is once the item `from` became `to` (renamed or moved): `to`
// for the item itself, the same place inside `to` for anything in a folder
// that went; `path` as it was otherwise.
QString MovedPath(const QString& path, const QString& from, const QString& to);

// Test hook: tests stand in for refusals that a process running as root
// never meets. Called before each step with the path it works on; a non-zero
// answer is the errno the step then fails with.
enum class Step { WriteCheck, Rename, Copy, RemoveOriginal, Trash, MakeFolder };
using FaultHook = std::function<int(Step step, const QString& path)>;
void SetFaultHook(FaultHook hook); // empty hook: no faults

} // namespace FileCommands
