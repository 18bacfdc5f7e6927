#include "media/decode/picturebuffers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace PictureBuffers {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Two free buffers cover a picture shown while the next one is decoded.
constexpr size_t kMaxFree = 2;
// A free block more than this many times the size of the picture asked
// for last is given back to the system: after a huge picture, the ordinary
// ones that follow must not keep its memory. Blocks up to kAlwaysKept (a
// 64-megapixel photo) are kept whatever comes, so a photo opened fitted and
// then at 100% reuses its memory.
constexpr size_t kOversize = 4;
constexpr size_t kAlwaysKept = size_t(256) << 20;
// Memory is touched in parallel from this size on; smaller buffers are not
// worth the threads.
constexpr size_t kParallelTouch = size_t(16) << 20;

struct Block {
    void* data = nullptr;
    size_t capacity = 0;
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

std::vector<Block>& FreeList()
{
    static std::vector<Block> list;
    return list;
}

// The size of the latest picture asked for; guarded by Lock().
size_t g_lastWanted = 0;

bool FarLarger(size_t capacity, size_t wanted)
{
    return capacity / kOversize > wanted;
}

bool Oversized(size_t capacity, size_t wanted)
{
    return capacity > kAlwaysKept && FarLarger(capacity, wanted);
}

// Frees the free blocks far larger than `wanted`; under Lock().
void DropOversizedLocked(size_t wanted)
{
    auto& list = FreeList();
    for (auto it = list.begin(); it != list.end();) {
        if (Oversized(it->capacity, wanted)) {
            std::free(it->data);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Faults the pages in from several threads at once; a decoder writing rows
// one after the other would take them one by one. Threads of its own, so a
// busy shared pool (thumbnails) never holds a picture up.
void Touch(void* data, size_t bytes)
{
    if (bytes < kParallelTouch)
        return;
    constexpr size_t kThreads = 4;
    const size_t share = (bytes / kThreads + kHugePage - 1) / kHugePage * kHugePage;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads && i * share < bytes; ++i) {
        char* from = static_cast<char*>(data) + i * share;
        const size_t n = std::min(share, bytes - i * share);
        threads.emplace_back([from, n] {
            for (size_t at = 0; at < n; at += 4096)
                from[at] = 0;
        });
    }
    for (std::thread& t : threads)
        t.join();
}

Block Take(size_t bytes)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        g_lastWanted = bytes;
        DropOversizedLocked(bytes);
        auto& list = FreeList();
        // The smallest free block that is large enough, and not far larger,
        // so a picture shown fitted leaves the photo-sized block to the same
        // photo at 100%.
        auto best = list.end();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->capacity >= bytes && !FarLarger(it->capacity, bytes)
                && (best == list.end() || it->capacity < best->capacity))
                best = it;
        if (best != list.end()) {
            const Block b = *best;
            list.erase(best);
            return b;
        }
    }
    Block b;
    b.capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&b.data, kHugePage, b.capacity) != 0)
        return {};
    madvise(b.data, b.capacity, MADV_HUGEPAGE);
    Touch(b.data, b.capacity);
    return b;
}

void Give(void* info)
{
    auto* block = static_cast<Block*>(info);
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto& list = FreeList();
        if (Oversized(block->capacity, g_lastWanted))
            std::free(block->data);
        else
            list.push_back(*block);
        if (list.size() > kMaxFree) {
            // Keep the largest: they serve every smaller picture too.
            auto smallest = std::min_element(list.begin(), list.end(), [](const Block& a, const Block& b) {
                return a.capacity < b.capacity;
            });
            std::free(smallest->data);
            list.erase(smallest);
        }
    }
    delete block;
}

} // namespace

QImage Make(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const int depth = QImage(1, 1, format).depth();
    const qint64 bpl = (qint64(size.width()) * depth / 8 + 3) / 4 * 4;
    if (bpl > std::numeric_limits<int>::max())
        return {};
    const qint64 bytes = bpl * size.height();
    Block b = Take(size_t(bytes));
    if (!b.data)
        return {};
    auto* info = new Block(b);
    return QImage(static_cast<uchar*>(b.data), size.width(), size.height(), qsizetype(bpl), format,
                  &Give, info);
}

void Trim()
{
    std::lock_guard<std::mutex> guard(Lock());
    for (const Block& b : FreeList())
        std::free(b.data);
    FreeList().clear();
}

qint64 FreeBytes()
{
    std::lock_guard<std::mutex> guard(Lock());
    qint64 n = 0;
    for (const Block& b : FreeList())
        n += qint64(b.capacity);
    return n;
}

} // namespace PictureBuffers
