#include "media/decode/decoderchild.h"

#include "media/decode/decoderwire.h"
#include "media/decode/decodedforms.h"
#include "media/decode/descriptordevice.h"
#include "media/decode/sharedcanvas.h"
#include "media/decode/picturedecoder_magick.h"
#include "media/decode/pngrows.h"
#include "media/decode/pictureweight.h"
#include "media/decode/tiffrows.h"

#include <QImageReader>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace DecoderChild {
namespace {

constexpr size_t kKeptHeap = size_t(160) << 20;
// A decoder that has had no work for this long is idle: within a pass of
// thumbnails the next picture comes sooner, and its decode would pay again
// for every page of the heap given back.
constexpr int kIdleMs = 2000;

// Qt's TIFF reader leaves libtiff's messages to the handlers of the whole
// process, which ImageMagick's TIFF coder took when it was loaded: those
// report into the exception of ImageMagick's last TIFF read on this thread,
// long gone once this process serves its next file. Qt's reads run with no
// handler of libtiff's (the reader's answer says what failed), and
// ImageMagick's get theirs back after.
class TiffMessagesToNobody {
public:
    TiffMessagesToNobody() : m_error(TIFFSetErrorHandler(nullptr)), m_warning(TIFFSetWarningHandler(nullptr)) {}
    ~TiffMessagesToNobody()
    {
        TIFFSetErrorHandler(m_error);
        TIFFSetWarningHandler(m_warning);
    }
    TiffMessagesToNobody(const TiffMessagesToNobody&) = delete;
    TiffMessagesToNobody& operator=(const TiffMessagesToNobody&) = delete;

private:
    const TIFFErrorHandler m_error;
    const TIFFErrorHandler m_warning;
};

DecodedPicture ReadWithQt(QIODevice& device, const QByteArray& format, SharedCanvas* canvas)
{
    const TiffMessagesToNobody quiet;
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
    SharedCanvas::Populate(at, bytes);
    memcpy(at, image.constBits(), size_t(bytes));
    ::munmap(at, size_t(bytes));
    if (!SharedCanvas::Seal(fd)) {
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
    // A PNG wanted smaller, or larger than Qt's reader can hold, is read by
    // rows at the fraction it is wanted at; a TIFF shown smaller than it is,
    // or larger than the memory, by bands.
    std::optional<DecodedPicture> rows;
    if (format == PictureWeight::FormatName(PictureWeight::Kind::Png, false))
        rows = PngRows::Read(device, RowReader::Want{fitInto, longSide});
    else if (format == "tiff")
        rows = RowReader::ReadTiff(device, {fitInto, longSide});
    DecodedPicture out = rows ? *rows : magick ? ReadWithMagick(device, format)
                                             : ReadWithQt(device, format, whole ? canvas : nullptr);
    if (!out.IsNull()) {
        DecodedForms::Reduce(out, fitInto, longSide);
        out.image = DecodedForms::Drawable(out.image);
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

bool Prepare(int argc, char* argv[])
{
    // Gone with the program, even when it is killed: nothing may decode for
    // a program that no longer exists.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 3 || ::getppid() != pid_t(strtoll(argv[1], nullptr, 10)))
        return false;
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
    return true;
}

bool ServeNext(int sock)
{
    DecoderWire::Request request;
    int fd = -1;
    const qsizetype n = DecoderWire::Receive(sock, &request, sizeof request, &fd);
    if (n <= 0)
        return false;  // the program closed its end
    if (n != qsizetype(sizeof request) || request.magic != DecoderWire::kMagic || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ServeOne(sock, request, fd);
    return true;
}

int Serve(int argc, char* argv[])
{
    if (!Prepare(argc, argv))
        return 1;
    const int sock = DecoderWire::kSocketFd;
    for (;;) {
        // Once idle, a decoder gives back all of its heap rather than the
        // peak of its largest picture.
        pollfd ready{sock, POLLIN, 0};
        if (::poll(&ready, 1, kIdleMs) == 0)
            ::malloc_trim(0);
        if (!ServeNext(sock))
            return 0;
    }
}

} // namespace DecoderChild
