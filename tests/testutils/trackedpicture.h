#pragma once
// A picture whose pixels tell which thread freed them: for tests that check
// that large pictures are let go off the GUI thread.
#include <QImage>
#include <QThread>
#include <atomic>

namespace TestUtils {

// The thread that freed the pixels of the last picture TrackedPicture() made;
// null until they are freed.
inline std::atomic<QThread*> g_pictureFreedOn{nullptr};

inline QImage TrackedPicture(QSize size)
{
    g_pictureFreedOn = nullptr;
    auto* pixels = new uchar[size_t(size.width()) * 4 * size.height()]();
    return QImage(pixels, size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32,
                  [](void* data) {
                      g_pictureFreedOn = QThread::currentThread();
                      delete[] static_cast<uchar*>(data);
                  }, pixels);
}

} // namespace TestUtils
