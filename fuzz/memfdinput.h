#pragma once
// An input handed to a reader that opens regular files only: the bytes in a
// memory-backed file of their own, open for reading from its start.
#include <QByteArray>
#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

namespace FuzzInput {

class MemFile {
public:
    explicit MemFile(const QByteArray& bytes)
    {
        m_fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
        ::lseek(m_fd, 0, SEEK_SET);
        m_ok = file.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    }
    ~MemFile()
    {
        file.close();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }

    QFile file;

private:
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace FuzzInput
