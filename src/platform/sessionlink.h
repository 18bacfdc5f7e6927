#pragma once
// The program's link to the desktop's session manager (XSMP), which the
// toolkit opens and answers. Two things the toolkit leaves out are kept
// here: the session manager going away is no end of the program (the
// library's default ends the process at once), and whether a request to
// save is for the session's end or only a checkpoint.
#include <functional>
#include <optional>

namespace Platform {

// From now on, a session manager that goes away (it ended or crashed)
// leaves the program running as if it had none, even from inside its
// request to save: a wait for its leave to ask the user ends, refused.
void OutliveSessionManager();

// While the session manager's request to save is answered: true when the
// session ends with it (a shutdown), false for a checkpoint, which closes
// nothing. When the program cannot tell, the request is taken for the
// session's end, as the windows' questions then lose nothing. False once
// the session manager has gone: no session ends without it.
bool SessionShuttingDown();

// Test hook: answers SessionShuttingDown in place of the session manager's
// request; an empty hook is the real answer again.
void SetSessionShutdownHook(std::function<std::optional<bool>()> hook);

} // namespace Platform
