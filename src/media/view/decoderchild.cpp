#include "media/view/decoderchild.h"

#include "media/view/decoderwire.h"
#include "media/view/picturedecoder_magick.h"
#include "media/view/pictureweight.h"
#include "media/view/viewlayout.h"

#include <QImageReader>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DecoderChild {
namespace {

constexpr size_t kKeptHeap = size_t(160) << 20;

// The picture file as the program opened it: read at our own position with
// pread, so the descriptor's shared offset is never moved, and never mapped.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd)
    {
        struct stat st {};
        m_size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    // Readers ask for a few bytes at a time; the file is read a piece at a
    // time and served from it. A read is answered whole up to the end of
    // the file, as from a plain file.
    qint64 readData(char* data, qint64 max) override
    {
        qint64 done = 0;
        while (done < max) {
            const qint64 at = pos() + done;
            if (max - done >= kPiece) {
                const qint64 n = Pread(data + done, max - done, at);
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
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Pread(char* to, qint64 n, qint64 at) const
    {
        ssize_t got;
        do {
            got = ::pread(m_fd, to, size_t(n), off_t(at));
        } while (got < 0 && errno == EINTR);
        return got;
    }

    static constexpr qint64 kPiece = 256 * 1024;
    int m_fd;
    qint64 m_size = 0;
    QByteArray m_piece;
    qint64 m_start = 0;
};

// The size a reduced decode should still fill: the fitted view's, or the
// thumbnail's longer side; invalid for the full size.
QSize Wanted(QSize full, QSize fitInto, int longSide)
{
    if (!fitInto.isEmpty())
        return ViewLayout::ZoomedSize(full, ViewLayout::FitPercent(fitInto, full));
    if (longSide > 0) {
        const qint64 longer = qMax(full.width(), full.height());
        if (longer > longSide)
            return QSize(int((qint64(full.width()) * longSide + longer - 1) / longer),
                         int((qint64(full.height()) * longSide + longer - 1) / longer));
    }
    return {};
}

// Only what is shown goes back to the program: a picture shown fitted or as
// a thumbnail comes back at the smallest eighth of its size that still fills
// it, as a JPEG is decoded.
void Reduce(DecodedPicture& out, QSize fitInto, int longSide)
{
    const QSize wanted = Wanted(out.image.size(), fitInto, longSide);
    if (!wanted.isValid())
        return;
    const int eighths = ViewLayout::DecodeEighths(out.image.size(), wanted);
    if (eighths >= 8)
        return;
    const QSize size(qMax(1, int((qint64(out.image.width()) * eighths + 7) / 8)),
                     qMax(1, int((qint64(out.image.height()) * eighths + 7) / 8)));
    // Smooth scaling works on 32-bit pixels: a picture of fewer bits (a
    // 1-bit scan, a palette) is first thinned to twice the size wanted, or
    // its 32-bit copy alone would be four times its canvas.
    if (out.image.depth() < 32 && eighths <= 2)
        out.image = out.image.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage smaller = out.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!smaller.isNull())
        out.image = smaller;
}

// Shared memory is sealed against shrinking, growing and writing before it
// goes: the program maps only memory that can no longer change under it. No
// writable mapping of it may be left.
bool Seal(int fd)
{
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

// Shared memory a full-size picture is decoded straight into, so its pixels
// reach the program without a copy.
struct SharedCanvas {
    int fd = -1;
    void* at = MAP_FAILED;
    qint64 bytes = 0;
    QImage image;

    SharedCanvas() = default;
    SharedCanvas(const SharedCanvas&) = delete;
    SharedCanvas& operator=(const SharedCanvas&) = delete;
    ~SharedCanvas()
    {
        image = QImage();
        if (at != MAP_FAILED)
            ::munmap(at, size_t(bytes));
        if (fd >= 0)
            ::close(fd);
    }
    bool Make(QSize size, QImage::Format format)
    {
        const int depth = QImage::toPixelFormat(format).bitsPerPixel();
        const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
        bytes = bytesPerLine * size.height();
        if (depth <= 0 || bytesPerLine > INT_MAX || bytes <= 0)
            return false;
        fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0)
            return false;
        at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED)
            return false;
        image = QImage(static_cast<uchar*>(at), size.width(), size.height(), qsizetype(bytesPerLine), format);
        return !image.isNull();
    }
    // The memory to send, sealed; -1 when it cannot be. The picture decoded
    // into it is no longer readable here.
    int Share()
    {
        image = QImage();
        if (at != MAP_FAILED)
            ::munmap(at, size_t(bytes));
        at = MAP_FAILED;
        return Seal(fd) ? ::dup(fd) : -1;
    }
    // True when `picture` is the one decoded into this memory.
    bool Holds(const QImage& picture) const
    {
        return at != MAP_FAILED && !picture.isNull() && picture.constBits() == static_cast<const uchar*>(at);
    }
};

DecodedPicture ReadWithQt(QIODevice& device, const QByteArray& format, SharedCanvas* canvas)
{
    // This reader and no other: content that is not of its kind (an SVG
    // named like a photo) must never reach a plug-in that would follow its
    // references.
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > PictureDecoder::kMaxBytes)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    // The readers decode into a picture of the size and format they were
    // handed, when those are theirs; a picture turned on reading is a new one.
    QImage image;
    const QImage::Format produced = reader.imageFormat();
    if (canvas && declared.isValid() && produced != QImage::Format_Invalid
        && reader.transformation() == QImageIOHandler::TransformationNone && canvas->Make(declared, produced)) {
        if (reader.read(&canvas->image))
            image = canvas->image;
    } else {
        image = reader.read();
    }
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    DecodedPicture out;
    out.image = image;
    out.fullSize = image.size();
    out.depth = image.depth();
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    out.resolution = dpi > 0 ? dpi : 72;
    return out;
}

DecodedPicture DecodeInto(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide,
                          SharedCanvas* canvas);

DecodedPicture ReadWithMagick(QIODevice& device, const QByteArray& format)
{
    // ImageMagick decodes from the whole file in memory; the program weighed
    // the header before it sent the file here.
    if (device.size() > MagickDecoder::kMaxFileBytes)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    device.seek(0);
    const QByteArray bytes = device.read(device.size());
    return MagickDecoder::Decode(bytes, format);
}


// The pixels into shared memory the program maps; the answer says how.
int ShareImage(const QImage& image, DecoderWire::Answer& answer)
{
    const qint64 bytes = image.sizeInBytes();
    const int fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    void* at = MAP_FAILED;
    if (::ftruncate(fd, off_t(bytes)) == 0)
        at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return -1;
    }
    memcpy(at, image.constBits(), size_t(bytes));
    ::munmap(at, size_t(bytes));
    if (!Seal(fd)) {
        ::close(fd);
        return -1;
    }
    answer.width = image.width();
    answer.height = image.height();
    answer.bytesPerLine = int(image.bytesPerLine());
    answer.format = int(image.format());
    answer.bytes = bytes;
    return fd;
}

// A decode's CPU from now on: the soft limit is moved past what this
// process has used so far, so each decode gets the same allowance.
void AllowCpu(int seconds)
{
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = spent + rlim_t(qMax(1, seconds));
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max)
        cpu.rlim_cur = cpu.rlim_max;
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void ServeOne(int sock, const DecoderWire::Request& request, int fd)
{
    AllowCpu(request.cpuSeconds);
    const QByteArray format(request.format, qsizetype(strnlen(request.format, sizeof request.format)));
    SharedCanvas canvas;
    DecodedPicture picture;
    {
        DescriptorDevice device(fd);
        try {
            picture = DecodeInto(device, format, QSize(request.fitWidth, request.fitHeight), request.longSide,
                                 &canvas);
        } catch (const std::bad_alloc&) {
            picture = DecodedPicture::Failed(PictureFailure::Damaged);
        }
    }
    ::close(fd);
    DecoderWire::Answer answer;
    answer.failure = int(picture.failure);
    int shared = -1;
    if (!picture.IsNull()) {
        answer.fullWidth = picture.fullSize.width();
        answer.fullHeight = picture.fullSize.height();
        answer.resolution = picture.resolution;
        answer.depth = picture.depth;
        if (canvas.Holds(picture.image)) {
            const QImage& image = picture.image;
            answer.width = image.width();
            answer.height = image.height();
            answer.bytesPerLine = int(image.bytesPerLine());
            answer.format = int(image.format());
            answer.bytes = canvas.bytes;
            picture.image = QImage();
            shared = canvas.Share();
        } else {
            shared = ShareImage(picture.image, answer);
        }
        if (shared < 0)
            answer.failure = int(PictureFailure::TooLarge);
    } else if (picture.failure == PictureFailure::None) {
        answer.failure = int(PictureFailure::Damaged);
    }
    picture = DecodedPicture();
    const bool sent = DecoderWire::Send(sock, &answer, sizeof answer, shared);
    if (shared >= 0)
        ::close(shared);
    // What the decode left in the heap beyond the room of an ordinary photo
    // goes back before the next one; that room stays, as the next decode
    // would take its pages again at a cost that rivals the decode's own.
    ::malloc_trim(kKeptHeap);
    if (!sent)
        ::_exit(0);
}

DecodedPicture DecodeInto(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide,
                          SharedCanvas* canvas)
{
    const bool magick = PictureWeight::ThroughMagick(PictureWeight::KindOfFormatName(format));
    // Only a picture that goes back whole is worth decoding into shared memory.
    const bool whole = fitInto.isEmpty() && longSide <= 0;
    DecodedPicture out = magick ? ReadWithMagick(device, format) : ReadWithQt(device, format, whole ? canvas : nullptr);
    if (!out.IsNull())
        Reduce(out, fitInto, longSide);
    return out;
}

} // namespace

DecodedPicture DecodeAs(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide)
{
    return DecodeInto(device, format, fitInto, longSide, nullptr);
}

int Serve(int argc, char* argv[])
{
    // Gone with the program, even when it is killed: nothing may decode for
    // a program that no longer exists.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 3 || ::getppid() != pid_t(strtoll(argv[1], nullptr, 10)))
        return 1;
    rlimit space{};
    space.rlim_cur = space.rlim_max = rlim_t(strtoull(argv[2], nullptr, 10));
    if (space.rlim_cur > 0)
        ::setrlimit(RLIMIT_AS, &space);
    // No core files of a decode stopped by its limits.
    rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    // Room for 250-megapixel pictures; a header that claims more is refused
    // by the reader before it allocates.
    QImageReader::setAllocationLimit(int(PictureDecoder::kMaxBytes >> 20));
    const int sock = DecoderWire::kSocketFd;
    for (;;) {
        DecoderWire::Request request;
        int fd = -1;
        const qsizetype n = DecoderWire::Receive(sock, &request, sizeof request, &fd);
        if (n <= 0)
            return 0;  // the program closed its end
        if (n != qsizetype(sizeof request) || request.magic != DecoderWire::kMagic || fd < 0) {
            if (fd >= 0)
                ::close(fd);
            return 1;
        }
        ServeOne(sock, request, fd);
    }
}

} // namespace DecoderChild
