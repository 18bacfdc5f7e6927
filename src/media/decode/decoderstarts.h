#pragma once
// Where DecoderPool's decoder processes come from. Every one is started from
// one of a few threads that live as long as the program: a decoder asks to
// be killed when the thread that started it ends, and a pool thread that
// expires must not take the decoders started ahead with it. The program's
// own decoder program is started once on each of those threads, as a
// decoders' starter (DecoderStarter), and each decoder is a copy of one made
// for one file: it is confined and has seen no file when it is handed over.
// The starters copy in parallel, as fast as a thumbnail pass ends decoders. A decoder program of the tests'
// making (Limits::program without Limits::starter) is started for each
// decoder and serves its socket on its own. Runs on any thread.
#include "media/decode/decoderpool.h"

#include <functional>

namespace DecoderStarts {

// A decoder started under `limits`, of their generation `generation`;
// invalid when none can be started. Waits for it (it is started on the
// starting thread) while `wanted` says so; given up, the decoder goes to
// `unclaimed` once it is started.
DecoderPool::Child Start(const DecoderHost::Limits& limits, quint64 generation, const std::function<bool()>& wanted,
                         std::function<void(DecoderPool::Child)> unclaimed);
// The same, called from a job that runs on the starting thread.
DecoderPool::Child StartHere(const DecoderHost::Limits& limits, quint64 generation);
// Runs `job` on the starting thread after everything asked before it; does
// not wait for it.
void Post(std::function<void()> job);
// Waits until every job posted so far has run (tests and benches).
void Settle();
// Kills the starter at once (at Quit); it is not waited for.
void KillStarter();

} // namespace DecoderStarts
