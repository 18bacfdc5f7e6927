#pragma once
// The whole run of the program, from the claim of its configuration folder
// to the end of the process; main() is this alone. Every end, whatever
// started it and whatever end was already under way, finishes in the one
// place that keeps what must last: the favourites saves landed or reported,
// the lock sign removed, then `_exit`, so the libraries' finalisers never
// run beside the program's own threads.
#include <functional>

class VaroApp;

// `started` runs once start-up has opened the main window, just before the
// run's loop (tests drive a run of their own from there).
[[noreturn]] void RunProgram(int argc, char* argv[], const std::function<void(VaroApp&)>& started = {});
