#pragma once
// Window-side helpers of the Browse list's events and the file commands,
// working on the main window's controls.
#include "browser/filecommands.h"

class CellEditor;
class ThumbBrowser;
class Varolune;
struct MainControls;

namespace BrowseControls {

// The alert for an outcome of a file command (nothing for success).
void Warn(FileCommands::Command command, FileCommands::Outcome outcome);
// "Varolune is having trouble opening this selection."
void SelectionAlert();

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
// Drags the selected row's file out; true only after the target copied it.
bool DragRowOut(Varolune& w, int top);

// "Add New Application": the editor of the external applications, then the
// "Open in" submenu made again from the edited list.
void EditExternalApps(Varolune& w);

} // namespace BrowseControls
