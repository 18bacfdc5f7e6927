// libFuzzer target for the program's checks of a decoder's answers: each
// input (answerinput.h) is an answer as it comes off the socket, the job it
// answers (a 16-bit one among them) and what comes with it: none, one or
// more descriptors, sealed or not, shared memory of any size and content, a
// pipe; or pixels that follow the answer on the socket. An answer is either
// checked straight from its bytes, or played back by a decoder process of
// the target's own (answerplayer) to the program's whole receiving side.
// What the checks let through is read to its last byte, as the view would.
// A crash, sanitizer report, a bus error, over-sized allocation or a broken
// promise below is a finding.
#include "answerinput.h"
#include "fuzzcheck.h"
#include "media/decode/decoderhost.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

FUZZ_ALLOCATION_BOUND(qint64(64) << 20);

namespace {

DecoderHost::Job JobOf(const AnswerInput::Case& c)
{
    DecoderHost::Job job;
    job.format = "png";
    job.fitInto = QSize(c.fitWidth, c.fitHeight);
    job.longSide = c.longSide;
    if (c.weighedWidth && c.weighedHeight)
        job.weighed = QSize(c.weighedWidth, c.weighedHeight);
    job.deep = c.how & AnswerInput::kDeepJob;
    return job;
}

// What the program takes as a picture: of the answer's size and lines,
// within the whole it stands for, and readable to its last byte.
void Taken(const DecodedPicture& out, const DecoderWire::Answer& answer, const DecoderHost::Job& job)
{
    FUZZ_CHECK(out.image.width() == answer.width && out.image.height() == answer.height);
    FUZZ_CHECK(out.image.bytesPerLine() == answer.bytesPerLine);
    FUZZ_CHECK(out.fullSize.width() >= out.image.width() && out.fullSize.height() >= out.image.height());
    FUZZ_CHECK(job.deep || out.image.depth() <= 32);
    quint8 sum = 0;
    for (int y = 0; y < out.image.height(); ++y) {
        const uchar* line = out.image.constScanLine(y);
        for (qsizetype x = 0; x < out.image.bytesPerLine(); ++x)
            sum ^= line[x];
    }
    static volatile quint8 seen;
    seen = sum;
}

// Shared memory taken as a picture is of the picture's size, rounded up to
// a page: none past it stays with the program for as long as the picture.
void NoSurplus(qint64 memory, const DecoderWire::Answer& answer)
{
    static const qint64 page = qMax<qint64>(4096, ::sysconf(_SC_PAGESIZE));
    const qint64 bytes = qint64(answer.bytesPerLine) * answer.height;
    FUZZ_CHECK(memory <= (bytes + page - 1) / page * page);
}

// Entered when an answer of each form is taken (the replay counts them).
void TookShared() {}
void TookDeep() {}
void TookStreamed() {}

void Straight(const AnswerInput::Case& c, const uint8_t* rest, size_t left)
{
    const DecoderHost::Job job = JobOf(c);
    const int shared = AnswerInput::Descriptor(c, rest, left);
    const bool surplus = c.surplus & 1;
    bool lied = false;
    const DecodedPicture out = DecoderHost::Answered(c.answer, shared, surplus, job, lied);
    if (lied) {
        FUZZ_CHECK(out.IsNull() && out.failure == PictureFailure::Damaged);
    } else if (c.answer.failure != 0) {
        FUZZ_CHECK(shared < 0 && !surplus && out.IsNull() && int(out.failure) == c.answer.failure);
    } else {
        FUZZ_CHECK(shared >= 0 && !surplus && c.answer.streamed == 0);
        if (!out.IsNull()) {
            Taken(out, c.answer, job);
            struct stat st {};
            FUZZ_CHECK(::fstat(shared, &st) == 0);
            NoSurplus(st.st_size, c.answer);
            TookShared();
            if (job.deep && out.image.depth() == 64)
                TookDeep();
        }
    }
    if (shared >= 0)
        ::close(shared);
}

// The decoder that plays inputs back, started by the program as its own: a
// fresh one for each input (setting the limits lets the idle ones go), so
// what one input left on a socket never meets the next.
void UsePlayer()
{
    DecoderHost::Limits limits;
    limits.program = QStringLiteral(VAROLUNE_ANSWER_PLAYER);
    DecoderHost::SetLimits(limits);
}

void Played(const AnswerInput::Case& c, const uint8_t* data, size_t size, const uint8_t* rest, size_t left)
{
    UsePlayer();
    const int file = ::memfd_create("played", MFD_CLOEXEC);
    if (file < 0 || ::write(file, data, size) != ssize_t(size))
        std::abort();
    const DecoderHost::Job job = JobOf(c);
    const DecodedPicture out = DecoderHost::Decode(file, job);
    ::close(file);
    FUZZ_CHECK(out.IsNull() == (out.failure != PictureFailure::None));
    if (out.IsNull())
        return;
    // Only an honest answer gives a picture, with its pixels from the one
    // place the answer said they would come.
    FUZZ_CHECK(c.answer.failure == 0);
    Taken(out, c.answer, job);
    const int kind = AnswerInput::DescriptorKind(c.memory);
    if (c.answer.streamed == 0) {
        // From memory sealed whole, which came alone.
        FUZZ_CHECK(kind >= 4 || (kind == 3 && (c.memory & 0xF) == 0xF));
        FUZZ_CHECK(!(c.surplus & 1));
        NoSurplus(AnswerInput::Length(c), c.answer);
        return;
    }
    FUZZ_CHECK(kind == 0);
    // Streamed: the pixels are the datagrams' bytes, in their order.
    FUZZ_CHECK(out.image.sizeInBytes() == c.answer.bytes);
    QByteArray sent;
    while (left >= sizeof(quint32) && sent.size() < c.answer.bytes) {
        quint32 length;
        std::memcpy(&length, rest, sizeof length);
        rest += sizeof length;
        left -= sizeof length;
        const qint64 wanted = qMin<qint64>(length, c.answer.bytes - sent.size());
        const size_t given = qMin<size_t>(size_t(wanted), left);
        sent += QByteArray(reinterpret_cast<const char*>(rest), qsizetype(given));
        sent += QByteArray(qsizetype(wanted) - qsizetype(given), char(0x5A));
        rest += qMin<size_t>(length, left);
        left -= qMin<size_t>(length, left);
    }
    FUZZ_CHECK(sent.size() == c.answer.bytes);
    FUZZ_CHECK(std::memcmp(out.image.constBits(), sent.constData(), size_t(c.answer.bytes)) == 0);
    TookStreamed();
    if (job.deep && out.image.depth() == 64)
        TookDeep();
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    const uint8_t* rest = data;
    size_t left = size;
    const AnswerInput::Case c = AnswerInput::Read(rest, left);
    if (c.how & AnswerInput::kThroughDecoder)
        Played(c, data, size, rest, left);
    else
        Straight(c, rest, left);
    return 0;
}
