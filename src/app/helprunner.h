#pragma once
// Making the bundled help available at start: the help pages compiled into
// the program are found and copied where the web browser can read them.
// A failure is reported and start-up goes on.
#include <QString>

namespace HelpRunner {

extern bool AHRegistered;

// True when the help is in place; false after a reported failure.
bool RegisterAppleHelp();
// Reports one failure: a beep and a message box, then the caution alert.
void HelpError(const QString& message);
// Opens the help's index page in the web browser (false when none is in place).
bool OpenHelpBook();
// The Help command: opens the index page, or says in an alert that the help
// could not be opened and where its index page is.
void ShowHelp();

} // namespace HelpRunner
