#include "effects/editor/picturerelease.h"

#include "browser/thumbs/releasethread.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A slice of this size is handed back in a few milliseconds.
constexpr std::size_t kSliceBytes = 32 * 1024 * 1024;

// Whether `data` is the start of a block that the C library mapped apart for
// itself (glibc: the block's header sits 16 bytes before it, on the same page,
// and says so), so that its pages are the picture's alone.
bool MappedApart(const uchar* data, std::size_t bytes)
{
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (at % page != 2 * sizeof(std::size_t))
        return false;
    const std::size_t header = reinterpret_cast<const std::size_t*>(data)[-1];
    constexpr std::size_t kIsMapped = 0x2;
    return (header & kIsMapped) && (header & ~std::size_t(7)) >= bytes;
}

// Holds the last reference to a picture until the release thread drops it.
// Freeing a block of a gigabyte is one unmapping that holds the process's
// memory map for a few hundred milliseconds, and every other thread that maps
// or unmaps memory meanwhile waits (the GUI thread, closing a window, for one).
// So its pages go back a slice at a time first, each slice letting a waiting
// thread in, and the unmapping that follows finds nothing left to free.
struct Released {
    QImage picture;

    ~Released()
    {
        const uchar* data = picture.constBits();
        const auto bytes = std::size_t(picture.sizeInBytes());
        if (bytes < 2 * kSliceBytes || !MappedApart(data, bytes))
            return;
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
        for (std::uintptr_t at = begin; at < end; at += kSliceBytes)
            madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(kSliceBytes, end - at), MADV_DONTNEED);
    }
};

} // namespace

void ReleaseOffThread(QImage&& picture)
{
    QImage held = std::move(picture);
    if (held.isNull() || !held.isDetached())
        return;
    auto released = std::make_shared<Released>();
    released->picture = std::move(held);
    DropOnReleaseThread(std::move(released));
}
