// libFuzzer target for the program's checks of a decoder's answers: each
// input is an answer as it comes off the socket, the job it answers and
// the descriptor that comes with it (none, one or more, sealed or not,
// shared memory of any size and content, a pipe). What the checks let
// through is mapped and every byte of the picture read, as the view would.
// A crash, sanitizer report, a bus error, over-sized allocation or a broken
// promise below is a finding.
#include "fuzzcheck.h"
#include "media/decode/decoderhost.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Input {
    const uint8_t* at;
    size_t left;
    template <typename T> T Take()
    {
        T value{};
        const size_t n = qMin(sizeof value, left);
        std::memcpy(&value, at, n);
        at += n;
        left -= n;
        return value;
    }
};

// The descriptor the answer came with: -1, or one the caller closes.
int Descriptor(quint8 flags, quint32 size, const uint8_t* content, size_t contentSize)
{
    const int kind = flags >> 5;
    if (kind == 0)
        return -1;
    if (kind == 1) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            std::abort();
        (void)!::write(ends[1], content, qMin<size_t>(contentSize, 4096));
        ::close(ends[1]);
        return ends[0];
    }
    const bool sealable = kind != 2;
    const int fd = ::memfd_create("answer", MFD_CLOEXEC | (sealable ? MFD_ALLOW_SEALING : 0));
    if (fd < 0)
        std::abort();
    // At most 4 MiB: every byte the checks let through is read.
    const off_t length = off_t(size & 0x3FFFFF);
    if (::ftruncate(fd, length) != 0)
        std::abort();
    (void)!::pwrite(fd, content, qMin<size_t>(contentSize, size_t(length)), 0);
    int seals = 0;
    if (kind >= 4)
        seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    else if (kind == 3)
        seals = (flags & 1 ? F_SEAL_SHRINK : 0) | (flags & 2 ? F_SEAL_GROW : 0) | (flags & 4 ? F_SEAL_WRITE : 0)
            | (flags & 8 ? F_SEAL_SEAL : 0);
    if (seals && sealable)
        ::fcntl(fd, F_ADD_SEALS, seals);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const auto answer = in.Take<DecoderWire::Answer>();
    DecoderHost::Job job;
    job.format = "png";
    const auto fitW = in.Take<quint16>(), fitH = in.Take<quint16>();
    job.fitInto = QSize(fitW, fitH);
    job.longSide = in.Take<quint16>();
    const auto weighedW = in.Take<quint16>(), weighedH = in.Take<quint16>();
    if (weighedW && weighedH)
        job.weighed = QSize(weighedW, weighedH);
    const auto flags = in.Take<quint8>();
    const auto length = in.Take<quint32>();
    const bool surplus = in.Take<quint8>() & 1;
    const int shared = Descriptor(flags, length, in.at, in.left);

    bool lied = false;
    DecodedPicture out = DecoderHost::Answered(answer, shared, surplus, job, lied);
    if (lied) {
        FUZZ_CHECK(out.IsNull() && out.failure == PictureFailure::Damaged);
    } else if (answer.failure != 0) {
        FUZZ_CHECK(shared < 0 && !surplus && out.IsNull() && int(out.failure) == answer.failure);
    } else {
        FUZZ_CHECK(shared >= 0 && !surplus);
        if (!out.IsNull()) {
            FUZZ_CHECK(out.image.width() == answer.width && out.image.height() == answer.height);
            FUZZ_CHECK(out.image.bytesPerLine() == answer.bytesPerLine);
            FUZZ_CHECK(out.fullSize.width() >= out.image.width() && out.fullSize.height() >= out.image.height());
            // Every byte of the picture can be read.
            quint8 sum = 0;
            for (int y = 0; y < out.image.height(); ++y) {
                const uchar* line = out.image.constScanLine(y);
                for (qsizetype x = 0; x < out.image.bytesPerLine(); ++x)
                    sum ^= line[x];
            }
            static volatile quint8 seen;
            seen = sum;
        }
    }
    if (shared >= 0)
        ::close(shared);
    return 0;
}
