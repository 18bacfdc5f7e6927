#pragma once
// Shared memory a full-size picture is decoded straight into in the decoder
// process, so its pixels reach the program without a copy; and the sealing
// every piece of shared memory gets before it goes to the program.
#include <QImage>
#include <QSize>
#include <sys/mman.h>

class SharedCanvas {
public:
    SharedCanvas() = default;
    SharedCanvas(const SharedCanvas&) = delete;
    SharedCanvas& operator=(const SharedCanvas&) = delete;
    ~SharedCanvas();

    // Memory for a picture of `size` in `format`, and `image` over it.
    bool Make(QSize size, QImage::Format format);
    // The memory to send, sealed; -1 when it cannot be. The picture decoded
    // into it is no longer readable here.
    int Share();
    // True when `picture` is the one decoded into this memory.
    bool Holds(const QImage& picture) const;

    // Gives `bytes` of writable shared memory at `at` all their pages now.
    static void Populate(void* at, qint64 bytes);

    // Seals `fd` against shrinking, growing and writing: the program maps
    // only memory that can no longer change under it. No writable mapping
    // of it may be left.
    static bool Seal(int fd);

    QImage image;
    qint64 bytes = 0;

private:
    int m_fd = -1;
    void* m_at = MAP_FAILED;
};
