#pragma once
// The decoder processes themselves, for DecoderHost: a decoder serves one
// file. A few wait, started ahead (DecoderStarts), confined and having seen
// no file; one is taken for a decode and ended once its answer is in (or the
// decode is over otherwise), and another is started ahead in its place.
// Whatever a file that took its decoder over makes it do, no other file's
// decode ever meets that decoder. Also what /proc says of a decoder while it
// decodes. Runs on any thread.
#include "media/decode/decoderhost.h"

#include <sys/types.h>

namespace DecoderPool {

struct Child {
    pid_t pid = -1;
    int sock = -1;
    // A copy of the starter says on its socket, first, that it is confined;
    // until that is heard, it is not ready (DecoderStarts).
    bool ready = true;
};

// Hears a decoder's word that it is ready, when it has come (Heard), or
// not yet (NotYet); Wrong when something else came.
enum class Readiness { Heard, NotYet, Wrong };
Readiness HearReady(Child& child);

// Decoders kept started ahead for the next decodes.
int Warm();

// A decoder that has seen no file: one started ahead, or a new one; invalid
// when none can be started. `limits` and `generation` get those it was
// started under. `fresh`: those started ahead are ended (what ended a
// decoder from outside, a user's kill or the out-of-memory killer, may well
// have ended them too) and a new one is started.
Child Take(DecoderHost::Limits& limits, quint64& generation, bool fresh = false);
// A decoder whose file is done: killed at once and forgotten, reaped off the
// caller's thread, and another started ahead in its place (unless the limits
// changed meanwhile, enough wait, or the program quits).
void Done(Child& child, quint64 generation);
// The same, the decoder reaped before the call returns. One held in the
// kernel (a read its medium does not answer, which not even a kill ends) is
// reaped once it goes, on a thread of its own: the caller never waits for it.
void Kill(Child& child, quint64 generation);

// A decoder whose socket closed before it answered, waited for until it is
// gone and reaped: true when something outside ended it, so the picture it
// had says nothing of the file. A decoder that ended itself (crashed on the
// picture, stopped by its own limits, or left of its own accord) or that
// lives on without its socket tells against the file.
bool EndedFromOutside(Child& child);

// What /proc says of a process: its state letter and the CPU it has used
// (all its threads, in clock ticks). No state when it is gone.
struct Progress {
    char state = 0;
    quint64 cpu = 0;
};
Progress ProgressOf(pid_t pid);
// The bytes a process has read so far, from files and sockets alike (0 when
// /proc does not say).
quint64 BytesReadBy(pid_t pid);
// Whether a process sleeps in a read of the file `file` (a descriptor of
// this process's own on it), as the kernel says: waiting for the file's
// medium to hand it bytes. False where /proc does not say (another kernel,
// or one that keeps a process's calls from others).
bool WaitsInAReadOf(pid_t pid, int file);

} // namespace DecoderPool
