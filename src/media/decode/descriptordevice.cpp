#include "media/decode/descriptordevice.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

DescriptorDevice::DescriptorDevice(int fd) : m_fd(fd)
{
    struct stat st {};
    m_size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// Readers ask for a few bytes at a time; the file is read a piece at a time
// and served from it. A read is answered whole up to the end of the file, as
// from a plain file; a large one (ImageMagick's of the whole file) is made
// of reads of at most a megabyte, so the program sees the bytes come from a
// slow medium while they come.
qint64 DescriptorDevice::readData(char* data, qint64 max)
{
    qint64 done = 0;
    while (done < max) {
        const qint64 at = pos() + done;
        if (max - done >= kPiece) {
            const qint64 n = Pread(data + done, qMin(max - done, kLargestRead), at);
            if (n <= 0)
                return done > 0 ? done : n;
            done += n;
            continue;
        }
        if (at < m_start || at >= m_start + m_piece.size()) {
            m_piece.resize(kPiece);
            const qint64 n = Pread(m_piece.data(), kPiece, at);
            m_piece.resize(qMax<qint64>(0, n));
            m_start = at;
            if (n <= 0)
                return done > 0 ? done : n;
        }
        const qint64 n = qMin(max - done, m_start + m_piece.size() - at);
        memcpy(data + done, m_piece.constData() + (at - m_start), size_t(n));
        done += n;
    }
    return done;
}

qint64 DescriptorDevice::Pread(char* to, qint64 n, qint64 at) const
{
    ssize_t got;
    do {
        got = ::pread(m_fd, to, size_t(n), off_t(at));
    } while (got < 0 && errno == EINTR);
    return got;
}
