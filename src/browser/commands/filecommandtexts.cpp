/*
 * Turns each outcome of a file command into the message and explanation of its alert, chosen by
 * the command only where the wording differs. Missing, NameTaken, InvalidName, IntoItself and
 * PartlyMoved have one text for every command; ReadOnly and Refused are worded per command, and
 * Incomplete has its own text only for a new folder. Done and Unchanged give empty texts, which
 * mean no alert.
 */
#include "browser/commands/filecommands.h"

namespace FileCommands {
namespace {

// Shown for a missing item or folder, whatever the command.
const AlertText kSelection{
    QStringLiteral("Varolune is having trouble opening this selection."),
    QStringLiteral("The file may be invalid, corrupt, or missing. Please check that this file "
                   "exists and is readable.")};
const AlertText kTaken{
    QStringLiteral("That filename is already taken by an item in that location."),
    QStringLiteral("Choose a different name before renaming, moving or adding the selected item.")};
const AlertText kInvalid{
    QStringLiteral("That filename is invalid or contains illegal characters."),
    QStringLiteral("Choose a different filename. Do NOT use colons, slashes or question marks.")};

// Rename and Move fall to the default and share one wording.
AlertText ReadOnlyText(Command command)
{
    switch (command) {
    case Command::Trash:
        return {QStringLiteral("You cannot delete Volumes or Read-only Files."),
                QStringLiteral("Please select a different Folder or File to delete.")};
    case Command::NewFolder:
        return {QStringLiteral("New Folders cannot be added to read-only locations."),
                QStringLiteral("Select a writable directory or volume from the Browse list and "
                               "then choose Add New Folder.")};
    default:
        return {QStringLiteral("You cannot rename/move Volumes or Read-only Files."),
                QStringLiteral("Please select a different Folder or File to rename/move.")};
    }
}

AlertText RefusedText(Command command)
{
    switch (command) {
    case Command::Rename:
        return {QStringLiteral("The selected item could not be renamed."),
                QStringLiteral("The system refused the new name, so the item keeps its old name.")};
    case Command::Move:
        return {QStringLiteral("The selected item could not be moved."),
                QStringLiteral("The system refused the move, so the item stays where it was.")};
    case Command::Trash:
        return {QStringLiteral("The selected item could not be moved to the Trash."),
                QStringLiteral("The item stays where it was. Make sure the Trash can be used "
                               "for this location.")};
    // A new folder leaves the switch and takes the text after it.
    case Command::NewFolder:
        break;
    }
    return {QStringLiteral("A new folder could not be created."),
            QStringLiteral("Make sure the parent location is a writable directory or disk/volume.")};
}

} // namespace

AlertText AlertFor(Command command, Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
    case Outcome::Unchanged:
        return {};
    case Outcome::Missing:
        return kSelection;
    case Outcome::ReadOnly:
        return ReadOnlyText(command);
    case Outcome::Incomplete:
        // Only a new folder has a required field to name; for the other commands an empty name is
        // treated as an invalid one.
        if (command == Command::NewFolder)
            return {QStringLiteral("One or more required fields are incomplete."),
                    QStringLiteral("Please complete the required fields before continuing.")};
        return kInvalid;
    case Outcome::InvalidName:
        return kInvalid;
    case Outcome::NameTaken:
        return kTaken;
    case Outcome::IntoItself:
        return {QStringLiteral("A folder cannot be moved into itself."),
                QStringLiteral("Choose a location outside the selected folder.")};
    case Outcome::Refused:
        return RefusedText(command);
    case Outcome::PartlyMoved:
        return {QStringLiteral("The selected folder was copied, but not all of the original "
                               "could be removed."),
                QStringLiteral("The complete copy is in the new location. The items still in "
                               "the old location were left there.")};
    }
    // Reached only by a value that is none of the listed outcomes.
    return {};
}

} // namespace FileCommands
