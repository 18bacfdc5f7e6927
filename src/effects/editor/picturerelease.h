#pragma once
// Letting go of a full-size picture costs tens of milliseconds on a large
// photo (its memory is handed back to the system). The chain drops its old
// pictures through this, so that cost is paid on a thread of its own and
// never on the GUI thread. The chain's pictures (the source as the chain
// keeps it, every step's result) own their memory, which goes back a slice at
// a time, so the release thread never holds the process's memory map for
// long either.
#include <QImage>

// Drops the picture on the release thread when this was its last holder;
// otherwise only this reference goes.
void ReleaseOffThread(QImage&& picture);
