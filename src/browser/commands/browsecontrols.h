#pragma once
// Window-side helpers of the Browse list's events and the file commands,
// working on the main window's controls.
#include "browser/commands/filecommands.h"

class CellEditor;
class ThumbBrowser;
class QWidget;
class Varolune;
struct MainControls;

namespace BrowseControls {

// The alert for an outcome of a file command (nothing for success), over
// the window whose command it was.
void Warn(FileCommands::Command command, FileCommands::Outcome outcome, QWidget* owner = nullptr);
// "Varolune is having trouble opening this selection."
void SelectionAlert(QWidget* owner = nullptr);
// The command's failure, naming the file whose disk or share did not answer.
void NotAnsweringAlert(FileCommands::Command command, const QString& path, QWidget* owner = nullptr);

// Shows a file in the right pane, or makes a folder or volume the listed
// folder of the Browse page.
void ShowItem(Varolune& w, const QString& path, const QString& kind, const QString& label);
// Lists the listed folder again.
void Relist(Varolune& w);

// The list of the page the left pane shows.
ThumbBrowser* ShownList(const MainControls& c);

// Stops and hides the player before its file is renamed, moved or deleted.
void ShutDownPlayer(const MainControls& c);
// After a shown file went to the Trash: nothing shown, no properties.
void EmptyRightPane(Varolune& w, bool picture);

// Makes, once, the Browse list's in-place editor and its watch for
// contextual clicks and drags.
void WatchBrowseList(Varolune& w);
CellEditor& Editor(Varolune& w);
// Builds the Browse context menu and pops it up at the mouse.
void PopUpEditMenu(Varolune& w);
// Row kinds: a place (folder, volume) is entered by a double click; a media
// file can be dragged out.
bool IsPlaceKind(const QString& kind);
bool IsDragKind(const QString& kind);
// The one selected row's file, kind and label when its kind passes `wanted`,
// as the list has them.
bool ListedRow(const ThumbBrowser* list, bool (*wanted)(const QString&), QString& file, QString& kind,
               QString& label);
// Shows a listed item once the file system says it is still there (the
// selection alert when it is gone); one on a share that stopped answering is
// shown if it answers before another item is asked for. A picture still
// opening for an item chosen before is dropped at once.
void ShowListedItem(Varolune& w, const QString& path, const QString& kind, const QString& label);
// As ListedRow, and the row's file is still there; false when the event ends
// here (after the selection alert when the file is gone, silently when its
// disk or share does not answer).
bool SelectedRow(const ThumbBrowser* list, bool (*wanted)(const QString&), QString& file,
                 QString& kind, QString& label);
// Drags the selected row's file out of the list; true only after the target
// copied it.
bool DragRowOut(ThumbBrowser* list, int top);

// "Add New Application": the editor of the external applications, then the
// "Open in" submenu made again from the edited list.
void EditExternalApps(Varolune& w);

} // namespace BrowseControls
