#include "effects/routines/pixelwork.h"

#include "effects/routines/imageeffects.h"
#include "media/decode/releasedpicture.h"

#include <cstdint>
#include <vector>
#include <sys/mman.h>

namespace PixelWork {

namespace {

// Large results live in a mapping of their own, aligned to 2 MiB and marked
// for huge pages: every result is new memory, and touching it the first time
// costs a fault per page, which for a photo of some 60 MB at 4 KiB a page can
// take longer than the effect itself. Being their own, their pages go back a
// slice at a time, on the release thread when the window's thread lets go of
// them last, never in one long unmapping that would hold every other thread
// mapping memory. Small pictures keep QImage's own allocation.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(8) << 20;

} // namespace

void* ScratchBytes(int slot, size_t bytes)
{
    thread_local std::vector<quint64> buffers[4];
    std::vector<quint64>& b = buffers[slot];
    const size_t words = (bytes + sizeof(quint64) - 1) / sizeof(quint64);
    if (b.size() < words)
        b.resize(words);
    return b.data();
}

QImage Source(const QImage& picture)
{
    return EnsurePictureCompatible(picture);
}

QImage Result(const QImage& source, int width, int height)
{
    // Past 2 GiB of pixels a result is refused rather than left to an
    // allocator that may promise memory it cannot give; below that QImage
    // reports an allocation it cannot make as a null picture.
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPixels)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    if (bytes < kHugeFrom)
        return QImage(width, height, source.format());
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    // What lies outside the aligned part goes back at once.
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (start + kHugePage > aligned)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), start + kHugePage - aligned);
    void* data = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(data, rounded, MADV_HUGEPAGE);
#endif
    return ReleasedPicture::OverMapping(data, qint64(rounded), QSize(width, height), bytesPerLine, source.format());
}

} // namespace PixelWork
