#include "media/view/picturebuffers.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace PictureBuffers {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Two free buffers cover a picture shown while the next one is decoded.
constexpr size_t kMaxFree = 2;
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

// Faults the pages in from several threads at once; a decoder writing rows
// one after the other would take them one by one.
void Touch(void* data, size_t bytes)
{
    if (bytes < kParallelTouch) {
        return;
    }
    std::vector<std::pair<char*, size_t>> chunks;
    const size_t step = kHugePage * 4;
    for (size_t at = 0; at < bytes; at += step)
        chunks.emplace_back(static_cast<char*>(data) + at, std::min(step, bytes - at));
    QtConcurrent::blockingMap(chunks, [](const std::pair<char*, size_t>& c) {
        for (size_t i = 0; i < c.second; i += 4096)
            c.first[i] = 0;
    });
}

Block Take(size_t bytes)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto& list = FreeList();
        // The smallest free block that is large enough, so a thumbnail-sized
        // request does not take the photo-sized one.
        auto best = list.end();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->capacity >= bytes && (best == list.end() || it->capacity < best->capacity))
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
