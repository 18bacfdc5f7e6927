#include "platform/userfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFile {
namespace {

// A file opened from our descriptor forgets its name in QFile; readers that
// go by the suffix (QImageReader, for formats without a signature) still
// need it.
class NamedFile : public QFile {
public:
    explicit NamedFile(const QString& path) : m_path(path) {}
    QString fileName() const override { return m_path; }

private:
    QString m_path;
};

} // namespace

bool IsRegular(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0
        && S_ISREG(st.st_mode);
}

Opened Open(const QString& path)
{
    Opened out;
    out.refusal = Refusal::Missing;
    if (path.isEmpty())
        return out;
    // O_NONBLOCK makes opening a FIFO without a writer return at once
    // instead of waiting for one; it is cleared once we know the file is
    // regular (it means nothing for regular files, but reads stay plain).
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) // a FIFO or socket with nobody on the other side
            out.refusal = Refusal::NotRegular;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.refusal = S_ISREG(st.st_mode) ? Refusal::Missing : Refusal::NotRegular;
        ::close(fd);
        return out;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<NamedFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return out;
    }
    out.file = std::move(file);
    out.refusal = Refusal::None;
    return out;
}

std::optional<QByteArray> ReadAll(const QString& path, qint64 maxBytes)
{
    Opened opened = Open(path);
    if (!opened)
        return std::nullopt;
    QFile& file = *opened.file;
    qint64 want = file.size();
    if (maxBytes >= 0 && want > maxBytes)
        want = maxBytes;
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(want));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qint64 got = 0;
    while (got < want) {
        const qint64 n = file.read(bytes.data() + got, want - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // the file shrank under us: keep what was there
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

} // namespace UserFile
