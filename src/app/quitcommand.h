#pragma once
// The Quit command, the desktop session's end and the end by a signal.
// Windows that hold unsaved work (the image effects windows) each have a
// CloseOwner; these ends ask the owners, never the windows' visibility.
//
// Quit goes window by window in the order they were made: each is asked to
// close; a window whose question is up, or that saves, is waited for, and
// its close's end decides (closed: Quit goes on; kept: Cancel, or a save
// that was cancelled or failed, and Quit ends there). Once every window has
// closed, the main window closes and the run ends. A second Quit while one
// waits changes nothing.
class QSessionManager;

namespace VaroGlobals {

// True when every window that asks before it closes has closed. Otherwise
// Quit is started (or goes on), which closes the main window once they have,
// and the answer is false.
bool CloseWindowsThatAsk();

// Quit: the windows that ask first, then every other window.
void QuitCommand();
// True while Quit closes the windows (the main window's close then writes
// the preferences).
bool QuitInProgress();
// Quit is going through the windows that ask, or waits for one of them.
bool QuitUnderWay();

// The session's end: every window with unsaved work or a close under way
// (its question up, its save written) is asked as Quit asks it and waited
// for. False when a window stays open (Cancel, or a save that failed). The
// rest of the program is left as it is: the session ends it. Once the
// session manager has gone no further window is asked.
bool AskBeforeSessionEnds();
// True while AskBeforeSessionEnds asks.
bool SessionEnding();
// The session manager's request to save: for the session's end, the
// questions when the session allows them, its end cancelled when a window
// stays open; for a checkpoint, nothing is asked or closed.
void CommitSessionData(QSessionManager& manager);
// Answers the session manager's requests from now on.
void AnswerSessionEnd();

// A signal ends the program: no question is asked (nobody may be there to
// answer); every window goes as it is, its unsaved work lost, and the main
// window closes, writing the preferences, so the run ends as after Quit.
// Whatever question or dialog is up ends with the run's loop.
void EndWithoutQuestions();

} // namespace VaroGlobals
