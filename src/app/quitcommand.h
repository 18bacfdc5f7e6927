#pragma once
// The Quit command. Windows that hold unsaved work (the image effects
// windows) mark themselves with the property AsksBeforeQuit; Quit closes
// them first, so each asks its close question, and a Cancel there ends the
// quit before the main window closes and the run ends. The desktop
// session's end asks the same questions and is cancelled the same way.
class QSessionManager;

namespace VaroGlobals {

inline constexpr char AsksBeforeQuit[] = "asksBeforeQuit";
// Set on a marked window while its close is under way: its question is up
// or waits, or the save it asked for runs. The window closes, or stays open
// and clears it.
inline constexpr char CloseUnderWay[] = "closeUnderWay";

// Closes every open window marked AsksBeforeQuit. False as soon as one of
// them stays open; the windows after it are left alone.
bool CloseWindowsThatAsk();

// Quit: the marked windows first, then every other window.
void QuitCommand();
// True while Quit closes the windows (the main window's close then writes
// the preferences). A window whose save fails reports that and stays open,
// which ends the Quit there.
bool QuitInProgress();

// The session's end: every modified marked window asks its question, as
// Quit asks it, and a save chosen there is waited for. False when a window
// stays open (Cancel, or a save that failed). The rest of the program is
// left as it is: the session ends it.
bool AskBeforeSessionEnds();
// True while AskBeforeSessionEnds asks.
bool SessionEnding();
// The session manager's request to save: the questions when the session
// allows them, its end cancelled when a window stays open.
void CommitSessionData(QSessionManager& manager);
// Answers the session manager's requests from now on.
void AnswerSessionEnd();

} // namespace VaroGlobals
