#pragma once
// How the C library keeps large blocks: decoded pictures and video frames.
// glibc raises its mmap threshold after the first large block is freed and
// from then on carves later ones out of each thread's heap, where they stay
// once the picture or the movie is gone. A fixed threshold keeps blocks of
// this size and larger mapped apart, so they go back to the system when freed.
// Below it, the heaps serve: a decoder that allocates and frees many frames
// of a few megabytes (a 720p movie) would otherwise map and fault in each one
// anew, which doubles the time to its first frame.
#include <cstddef>

namespace Platform {

constexpr std::size_t kLargeBlockBytes = 4 * 1024 * 1024;

// Fixes the threshold; once per process, from whichever thread asks first.
void KeepLargeBlocksApart();

// Hands the free memory of every heap back to the system (after a pass of
// decoding).
void ReturnFreeMemory();

// The same once `quietMs` have passed without another such call: a movie
// released while the next one opens leaves its memory for that one to use.
void ReturnFreeMemorySoon(int quietMs = 2000);

} // namespace Platform
