#include "media/decode/decoderchild.h"

#include "media/decode/decoderwire.h"
#include "media/decode/decodesizes.h"
#include "media/decode/picturedecoder_magick.h"
#include "media/decode/pictureweight.h"

#include <QImageReader>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DecoderChild {
namespace {

constexpr size_t kKeptHeap = size_t(160) << 20;
// A decoder that has had no work for this long is idle: within a pass of
// thumbnails the next picture comes sooner, and its decode would pay again
// for every page of the heap given back.
constexpr int kIdleMs = 2000;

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
        return DecodeSizes::ZoomedSize(full, DecodeSizes::FitPercent(fitInto, full));
    if (longSide > 0) {
        const qint64 longer = qMax(full.width(), full.height());
        if (longer > longSide)
            return QSize(int((qint64(full.width()) * longSide + longer - 1) / longer),
                         int((qint64(full.height()) * longSide + longer - 1) / longer));
    }
    return {};
}

// A palette or 1-bit picture's colours, premultiplied, one for every value
// an index can take: a table shorter than its indices is padded with opaque
// black and a missing one is a grey ramp (black and white at 1 bit), as Qt
// reads them when it draws.
struct Palette {
    std::array<QRgb, 256> colours{};
    bool grey = true;
    bool opaque = true;
};

bool Indexed(const QImage& image)
{
    const QImage::Format f = image.format();
    return f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8;
}

Palette PaletteOf(const QImage& image)
{
    Palette out;
    QList<QRgb> table = image.colorTable();
    if (table.isEmpty()) {
        if (image.depth() == 1)
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        for (int i = 0; table.size() < 256 && image.depth() == 8; ++i)
            table << qRgb(i, i, i);
    }
    const int used = image.depth() == 1 ? 2 : 256;
    for (int i = 0; i < used; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.grey = out.grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
        out.opaque = out.opaque && qAlpha(c) == 255;
        out.colours[size_t(i)] = qPremultiply(c);
    }
    return out;
}

// Row `y` of an indexed picture as one index a byte.
void IndicesOf(const QImage& image, int y, uchar* into)
{
    const uchar* line = image.constScanLine(y);
    const int w = image.width();
    if (image.format() == QImage::Format_Indexed8) {
        memcpy(into, line, size_t(w));
    } else if (image.format() == QImage::Format_Mono) {
        for (int x = 0; x < w; ++x)
            into[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
        for (int x = 0; x < w; ++x)
            into[x] = (line[x >> 3] >> (x & 7)) & 1;
    }
}

// An indexed picture in the form it is shared in: grey when every colour
// it can show is an opaque grey (a scan, a fax, a grey palette: one byte a
// pixel), else 32 bits, premultiplied where it has transparency.
QImage::Format DrawnFormat(const Palette& palette)
{
    return palette.grey && palette.opaque ? QImage::Format_Grayscale8
           : palette.opaque                ? QImage::Format_RGB32
                                          : QImage::Format_ARGB32_Premultiplied;
}

// An indexed picture at `size`, each pixel the mean of the part of the
// picture it covers (the picture's own size: its colours as they stand).
// Read straight from the indices, a row at a time, so a dithered scan
// shows its greys and no 32-bit copy of a whole large canvas is made.
QImage FromIndices(const QImage& src, QSize size)
{
    const Palette palette = PaletteOf(src);
    QImage out(size, DrawnFormat(palette));
    if (out.isNull())
        return out;
    const bool grey = out.format() == QImage::Format_Grayscale8;
    const qint64 W = src.width(), H = src.height(), w = size.width(), h = size.height();
    std::vector<uchar> indices(static_cast<size_t>(W));
    if (size == src.size()) {
        for (int y = 0; y < h; ++y) {
            IndicesOf(src, y, indices.data());
            uchar* to = out.scanLine(y);
            for (qint64 x = 0; x < w; ++x) {
                const QRgb c = palette.colours[indices[size_t(x)]];
                if (grey)
                    to[x] = uchar(qRed(c));
                else
                    reinterpret_cast<QRgb*>(to)[x] = c;
            }
        }
        return out;
    }
    // Source pixel i covers [i*w, (i+1)*w) and target pixel x covers
    // [x*W, (x+1)*W), in units of 1/(w*W) of the width (likewise the
    // height): each source pixel falls into at most two target pixels,
    // the first taking `weight` of it and the next the rest.
    const int channels = grey ? 1 : 4;
    std::vector<int> column(static_cast<size_t>(W));
    std::vector<quint32> columnWeight(static_cast<size_t>(W));
    for (qint64 i = 0; i < W; ++i) {
        const qint64 x = i * w / W;
        column[size_t(i)] = int(x);
        columnWeight[size_t(i)] = quint32(qMin((i + 1) * w, (x + 1) * W) - i * w);
    }
    // A target pixel gathers at most 255 * W from one source row.
    std::vector<quint32> part(size_t(w * channels));
    std::vector<quint64> here(size_t(w * channels)), next(size_t(w * channels));
    const quint64 area = quint64(W) * quint64(H);
    qint64 at = 0;  // the target row `here` gathers
    const auto finish = [&](qint64 y) {
        uchar* to = out.scanLine(int(y));
        for (qint64 k = 0; k < w * channels; ++k)
            to[k] = uchar((here[size_t(k)] + area / 2) / area);
        if (!grey) {
            // Gathered as a, r, g, b; stored as the machine's 32-bit words.
            auto* px = reinterpret_cast<QRgb*>(to);
            for (qint64 x = 0; x < w; ++x) {
                const uchar* c = to + x * 4;
                px[x] = qRgba(c[1], c[2], c[3], c[0]);
            }
        }
    };
    for (qint64 j = 0; j < H; ++j) {
        const qint64 y = j * h / H;
        const quint64 wy = quint64(qMin((j + 1) * h, (y + 1) * H) - j * h);
        while (at < y) {
            finish(at++);
            here.swap(next);
            std::fill(next.begin(), next.end(), 0);
        }
        IndicesOf(src, int(j), indices.data());
        std::fill(part.begin(), part.end(), 0);
        for (qint64 i = 0; i < W; ++i) {
            const QRgb c = palette.colours[indices[size_t(i)]];
            const qint64 x = column[size_t(i)];
            const quint32 a = columnWeight[size_t(i)], b = quint32(w) - a;
            const quint32 v[4] = {quint32(qAlpha(c)), quint32(qRed(c)), quint32(qGreen(c)), quint32(qBlue(c))};
            const quint32* from = grey ? v + 1 : v;
            for (int k = 0; k < channels; ++k) {
                part[size_t(x * channels + k)] += from[k] * a;
                if (b > 0)
                    part[size_t((x + 1) * channels + k)] += from[k] * b;
            }
        }
        const quint64 rest = quint64(h) - wy;
        for (qint64 k = 0; k < w * channels; ++k) {
            here[size_t(k)] += quint64(part[size_t(k)]) * wy;
            if (rest > 0)
                next[size_t(k)] += quint64(part[size_t(k)]) * rest;
        }
    }
    while (at < h) {
        finish(at++);
        here.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
    return out;
}

// `image` in one of the forms the program draws as it stands (the wire's):
// a palette or 1-bit picture by its colours, every other form by its depth
// and its alpha.
QImage Drawable(const QImage& image)
{
    if (image.isNull() || DecoderWire::IsWireFormat(image.format()))
        return image;
    if (Indexed(image))
        return FromIndices(image, image.size());
    const QPixelFormat pixel = image.pixelFormat();
    const bool deep = pixel.typeInterpretation() == QPixelFormat::FloatingPoint || pixel.redSize() > 8
        || pixel.greenSize() > 8 || pixel.blueSize() > 8;
    const bool premultiplied = pixel.premultiplied() == QPixelFormat::Premultiplied;
    QImage::Format to;
    if (!image.hasAlphaChannel())
        to = deep ? QImage::Format_RGBX64 : QImage::Format_RGB32;
    else if (deep)
        to = premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    else
        to = premultiplied || pixel.colorModel() == QPixelFormat::Alpha ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_ARGB32;
    return image.convertToFormat(to);
}

// Only what is shown goes back to the program: a picture shown fitted or as
// a thumbnail comes back at the smallest eighth of its size that still fills
// it, as a JPEG is decoded, each pixel the mean of what it covers.
void Reduce(DecodedPicture& out, QSize fitInto, int longSide)
{
    const QSize wanted = Wanted(out.image.size(), fitInto, longSide);
    if (!wanted.isValid())
        return;
    const int eighths = DecodeSizes::DecodeEighths(out.image.size(), wanted);
    if (eighths >= 8)
        return;
    const QSize size(qMax(1, int((qint64(out.image.width()) * eighths + 7) / 8)),
                     qMax(1, int((qint64(out.image.height()) * eighths + 7) / 8)));
    if (Indexed(out.image)) {
        const QImage smaller = FromIndices(out.image, size);
        if (!smaller.isNull())
            out.image = smaller;
        return;
    }
    // Colours are mixed with their alpha's weight (averaged as they stand, a
    // faint pixel's colour would count as much as an opaque one's), and at 8
    // bits a channel: a reduced picture is only shown, and Qt's smooth
    // scaling of 16-bit premultiplied pixels loses their alpha.
    QImage image = out.image;
    if (image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    const QImage smaller = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    // A form the program does not draw as it stands (a palette, 1 bit) is
    // turned into one after the decode, so it is decoded apart.
    const QImage::Format produced = reader.imageFormat();
    if (canvas && declared.isValid() && DecoderWire::IsWireFormat(produced)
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
    // A picture that says no resolution has Qt's default for this process,
    // not the file's: it is taken as 72.
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    out.resolution = dpi > 0 && PictureWeight::DeclaresResolution(device, PictureWeight::KindOfFormatName(format)) ? dpi : 72;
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


void Describe(const QImage& image, DecoderWire::Answer& answer)
{
    answer.width = image.width();
    answer.height = image.height();
    answer.bytesPerLine = int(image.bytesPerLine());
    answer.format = int(image.format());
    answer.bytes = image.sizeInBytes();
}

// The pixels into shared memory the program maps; the answer says how.
// `unsized` is set when the memory could not be given the picture's size (a
// hard file-size limit below it).
int ShareImage(const QImage& image, DecoderWire::Answer& answer, bool& unsized)
{
    const qint64 bytes = image.sizeInBytes();
    const int fd = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    void* at = MAP_FAILED;
    if (::ftruncate(fd, off_t(bytes)) == 0)
        at = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    else
        unsized = errno == EFBIG || errno == EINVAL;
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
    Describe(image, answer);
    return fd;
}

// The pixels after their answer, datagram by datagram. False when the
// program is gone.
bool StreamImage(int sock, const QImage& image)
{
    const uchar* bits = image.constBits();
    const qint64 bytes = image.sizeInBytes();
    for (qint64 sent = 0; sent < bytes; sent += DecoderWire::kChunkBytes)
        if (!DecoderWire::Send(sock, bits + sent, qMin(DecoderWire::kChunkBytes, bytes - sent), -1))
            return false;
    return true;
}

// Shared memory is sized as a file is, so a user's file-size limit (ulimit
// -f) would refuse pictures larger than it. This process writes no file:
// its limit is raised to the largest picture memory (as far as the hard
// limit lets it), and a size refused anyway sends the picture's pixels
// over the socket rather than ending the decoder.
void RoomForSharedMemory()
{
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    if (::getrlimit(RLIMIT_FSIZE, &size) != 0 || size.rlim_cur == RLIM_INFINITY
        || size.rlim_cur >= rlim_t(PictureDecoder::kMaxBytes))
        return;
    size.rlim_cur = size.rlim_max == RLIM_INFINITY ? rlim_t(PictureDecoder::kMaxBytes)
                                                   : qMin(size.rlim_max, rlim_t(PictureDecoder::kMaxBytes));
    ::setrlimit(RLIMIT_FSIZE, &size);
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
    bool unsized = false;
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
            shared = ShareImage(picture.image, answer, unsized);
        }
        // No memory of the picture's size can be shared: the pixels go
        // through the socket instead (slower, but the picture is shown).
        if (shared < 0 && unsized) {
            Describe(picture.image, answer);
            answer.streamed = 1;
        } else if (shared < 0) {
            answer.failure = int(PictureFailure::TooLarge);
        }
    } else if (picture.failure == PictureFailure::None) {
        answer.failure = int(PictureFailure::Damaged);
    }
    if (!answer.streamed)
        picture = DecodedPicture();
    bool sent = DecoderWire::Send(sock, &answer, sizeof answer, shared);
    if (sent && answer.streamed)
        sent = StreamImage(sock, picture.image);
    picture = DecodedPicture();
    if (shared >= 0)
        ::close(shared);
    // What the decode left in the heap beyond the room of an ordinary photo
    // goes back before the next one; that room stays while decodes follow
    // each other, as the next decode would take its pages again at a cost
    // that rivals the decode's own. Serve gives it back once idle.
    ::malloc_trim(kKeptHeap);
    if (!sent)
        ::_exit(0);
}

DecodedPicture DecodeInto(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide,
                          SharedCanvas* canvas)
{
    const bool magick = PictureWeight::MagickFormatName(format);
    // Only a picture that goes back whole is worth decoding into shared memory.
    const bool whole = fitInto.isEmpty() && longSide <= 0;
    DecodedPicture out = magick ? ReadWithMagick(device, format) : ReadWithQt(device, format, whole ? canvas : nullptr);
    if (!out.IsNull()) {
        Reduce(out, fitInto, longSide);
        out.image = Drawable(out.image);
        if (out.image.isNull())
            return DecodedPicture::Failed(PictureFailure::TooLarge);
    }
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
    RoomForSharedMemory();
    // Room for 250-megapixel pictures; a header that claims more is refused
    // by the reader before it allocates.
    QImageReader::setAllocationLimit(int(PictureDecoder::kMaxBytes >> 20));
    const int sock = DecoderWire::kSocketFd;
    for (;;) {
        // Warm decoders are one a core: once idle, each gives back all of
        // its heap rather than the peak of its largest picture.
        pollfd ready{sock, POLLIN, 0};
        if (::poll(&ready, 1, kIdleMs) == 0)
            ::malloc_trim(0);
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
