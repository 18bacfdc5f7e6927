#include "media/decode/sharedcanvas.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

SharedCanvas::~SharedCanvas()
{
    image = QImage();
    if (m_at != MAP_FAILED)
        ::munmap(m_at, size_t(bytes));
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SharedCanvas::Make(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    bytes = bytesPerLine * size.height();
    if (depth <= 0 || bytesPerLine > INT_MAX || bytes <= 0)
        return false;
    m_fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(bytes)) != 0)
        return false;
    m_at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (m_at == MAP_FAILED)
        return false;
    Populate(m_at, bytes);
    image = QImage(static_cast<uchar*>(m_at), size.width(), size.height(), qsizetype(bytesPerLine), format);
    return !image.isNull();
}

int SharedCanvas::Share()
{
    image = QImage();
    if (m_at != MAP_FAILED)
        ::munmap(m_at, size_t(bytes));
    m_at = MAP_FAILED;
    return Seal(m_fd) ? ::dup(m_fd) : -1;
}

bool SharedCanvas::Holds(const QImage& picture) const
{
    return m_at != MAP_FAILED && !picture.isNull() && picture.constBits() == static_cast<const uchar*>(m_at);
}

void SharedCanvas::Populate(void* at, qint64 bytes)
{
    // One call for all of its pages rather than a fault for each as the
    // decoder writes them: in a process new for each file the faults cost
    // several times the call, most of all where page tables are kept a
    // second time by a virtual machine's host (measured there: 24 MB in
    // 45-52 ms rather than 200-280 ms). A picture's decode writes every
    // page of it anyway. A kernel without the call, or a refusal, leaves
    // the faults as they were.
    ::madvise(at, size_t(bytes), MADV_POPULATE_WRITE);
}

bool SharedCanvas::Seal(int fd)
{
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}
