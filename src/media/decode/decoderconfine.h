#pragma once
// Confines a decoder process to decoding. The readers it runs (Qt's image
// plug-ins, ImageMagick) parse untrusted files, and a file that takes one
// over must find nothing to take: no descriptor but the decoder's socket, no
// new privileges, and where the kernel has them a Landlock domain (reading
// only the system folders the readers load from; no writing anywhere, no TCP
// bind or connect, no signal or abstract socket outside the decoder) and a
// seccomp filter that lets through only the calls decoding makes (no socket,
// connect, program start, tracing, opening for writing, System V IPC, I/O
// ports or kernel log; a call that names a process only on the decoder
// itself), every other failing with an error rather than killing the
// decoder. Where the kernel lacks either, the rest still holds.
namespace DecoderConfine {

// First thing in the decoder's main, before any library opens anything:
// closes every descriptor but the socket, and points the standard ones at
// /dev/null (a stray diagnostic must never land in a descriptor opened
// later, such as the shared memory of a picture).
void CloseInherited();

struct Applied {
    bool noNewPrivileges = false;
    // Landlock's ABI version in force; 0 when the kernel has none.
    int landlockAbi = 0;
    bool seccomp = false;
};

// Loads what the readers need (every listed kind's plug-in and ImageMagick
// coder), then confines the process: from now on it can only decode what
// arrives through its socket. The process must have one thread.
Applied Confine();

// For the decoders' starter, which forks its decoders: loads what the
// readers need and confines the process but for the filter, which names
// the process it is made in (a decoder gets its own with Filter).
Applied ConfineAllButFilter();
// The seccomp filter of the calling process; true when it is in force.
bool Filter();

} // namespace DecoderConfine
