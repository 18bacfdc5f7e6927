#include "media/decode/releasedpicture.h"

#include "platform/releasethread.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <memory>
#include <sys/mman.h>

namespace ReleasedPicture {
namespace {

// Smaller pictures go back faster than a hand-over would take.
constexpr qint64 kLarge = qint64(8) << 20;

struct Mapping {
    void* at;
    size_t bytes;
};

// One unmapping of a gigabyte holds the process's memory map for hundreds of
// milliseconds, and every thread that maps or unmaps meanwhile (the window's,
// drawing) waits for it; slice by slice, each lets a waiting thread in.
constexpr size_t kSliceBytes = size_t(32) << 20;

void Unmap(Mapping* m)
{
    auto* at = static_cast<char*>(m->at);
    for (size_t done = 0; done < m->bytes; done += kSliceBytes)
        ::munmap(at + done, std::min(kSliceBytes, m->bytes - done));
    delete m;
}

void LetGo(void* info)
{
    auto* m = static_cast<Mapping*>(info);
    const QCoreApplication* app = QCoreApplication::instance();
    if (qint64(m->bytes) >= kLarge && app && QThread::currentThread() == app->thread()) {
        DropOnReleaseThread(std::shared_ptr<void>(m, [](void* p) { Unmap(static_cast<Mapping*>(p)); }));
        return;
    }
    Unmap(m);
}

} // namespace

QImage OverMapping(void* at, qint64 bytes, QSize size, qsizetype bytesPerLine, QImage::Format format)
{
    auto* mapping = new Mapping{at, size_t(bytes)};
    QImage image(static_cast<uchar*>(at), size.width(), size.height(), bytesPerLine, format, &LetGo, mapping);
    if (image.isNull())
        Unmap(mapping);
    return image;
}

QImage Make(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const QImage probe(1, 1, format);
    const qint64 bytesPerLine = (qint64(size.width()) * probe.depth() + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytesPerLine > INT_MAX || bytes <= 0)
        return {};
    void* at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return {};
    return OverMapping(at, bytes, size, qsizetype(bytesPerLine), format);
}

} // namespace ReleasedPicture
