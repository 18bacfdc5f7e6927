#pragma once
// The Quit command. Windows that hold unsaved work (the image effects
// windows) mark themselves with the property AsksBeforeQuit; Quit closes
// them first, so each asks its close question, and a Cancel there ends the
// quit before the main window closes and the run ends.
namespace VaroGlobals {

inline constexpr char AsksBeforeQuit[] = "asksBeforeQuit";

// Closes every open window marked AsksBeforeQuit. False as soon as one of
// them stays open; the windows after it are left alone.
bool CloseWindowsThatAsk();

// Quit: the marked windows first, then every other window.
void QuitCommand();
// True while Quit closes the windows: a window that cannot save its work
// reports that and closes all the same, so the run always ends and the
// main window writes the preferences.
bool QuitInProgress();

} // namespace VaroGlobals
