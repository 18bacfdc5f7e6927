#include "media/decode/decoderhost.h"

#include "media/decode/decoderanswer.h"
#include "media/decode/decoderlistener.h"
#include "media/decode/decoderpool.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace DecoderHost {
namespace {

using namespace DecoderPool;
using DecoderAnswer::Believable;
using DecoderAnswer::Picture;
using DecoderAnswer::PictureBytes;
using Wait = DecoderListener::Wait;

bool SendRequest(const Child& child, const DecoderWire::Request& request, int fd)
{
    return DecoderWire::Send(child.sock, &request, sizeof request, fd);
}

// The answer of a child that answered, believed only as far as it can be
// checked. A child caught in a lie is killed, and its picture is damaged.
DecodedPicture Accept(Child& child, quint64 generation, const Job& job, const DecoderWire::Answer& answer,
                      int shared, bool surplus)
{
    bool lied = false;
    DecodedPicture out = Answered(answer, shared, surplus, job, lied);
    if (shared >= 0)
        ::close(shared);
    if (lied)
        Kill(child, generation);
    else
        Done(child, generation);
    return out;
}

} // namespace

DecodedPicture Decode(int fd, const Job& job)
{
    if (PictureDecoder::Cancelled())
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    DecoderWire::Request request;
    strncpy(request.format, job.format.constData(), sizeof request.format - 1);
    request.fitWidth = job.fitInto.isEmpty() ? 0 : job.fitInto.width();
    request.fitHeight = job.fitInto.isEmpty() ? 0 : job.fitInto.height();
    request.longSide = job.longSide;
    // A decoder found gone before it had the picture costs nothing (an idle
    // one killed, its end not yet seen); one lost with the picture in hand,
    // stuck or ended from outside, gets the picture tried once more on a
    // decoder started for it.
    int foundGone = 0;
    bool triedAgain = false;
    for (;;) {
        Limits limits;
        quint64 generation = 0;
        Child child = Take(limits, generation, triedAgain);
        request.cpuSeconds = limits.cpuSeconds;
        if (child.pid > 0 && !child.ready) {
            // A decoder just started says first that it is confined: the file
            // goes to it only then.
            DecoderWire::Started ready;
            int none = -1;
            bool surplus = false;
            qsizetype got = 0;
            DecoderListener starting(child, limits.waitMs, fd, job.fileBytes);
            const Wait wait = starting.Next(&ready, sizeof ready, none, surplus, got);
            if (none >= 0)
                ::close(none);
            if (wait != Wait::Answered || got != qsizetype(sizeof ready) || surplus
                || ready.magic != DecoderWire::kStartMagic || ready.pid != child.pid) {
                Kill(child, generation);
                if (wait == Wait::Cancelled || PictureDecoder::Cancelled())
                    return DecodedPicture::Failed(PictureFailure::Cancelled);
                if (++foundGone <= Warm())
                    continue;
                return DecodedPicture::Failed(PictureFailure::Damaged);
            }
            child.ready = true;
        }
        if (child.pid <= 0 && PictureDecoder::Cancelled())
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        if (child.pid <= 0)
            return DecodedPicture::Failed(PictureFailure::Unsupported);  // no decoder to run
        if (!SendRequest(child, request, fd)) {
            Kill(child, generation);
            if (++foundGone <= Warm() && !PictureDecoder::Cancelled())
                continue;
            return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled
                                                                      : PictureFailure::Damaged);
        }
        DecoderWire::Answer answer;
        int shared = -1;
        bool surplus = false;
        DecoderListener listener(child, limits.waitMs, fd, job.fileBytes);
        Wait wait = listener.Answer(answer, shared, surplus);
        if (wait == Wait::Answered && answer.streamed == 1 && answer.failure == int(PictureFailure::None)
            && shared < 0 && !surplus) {
            // Pixels that follow on the socket are weighed as any answer's
            // before a byte of memory is given to them.
            if (!Believable(answer, job) || answer.bytes != PictureBytes(answer))
                return Accept(child, generation, job, answer, shared, surplus);
            void* at = ::mmap(nullptr, size_t(answer.bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
            if (at == MAP_FAILED) {
                Kill(child, generation);
                return DecodedPicture::Failed(PictureFailure::TooLarge);
            }
            wait = listener.Pixels(answer, at);
            if (wait == Wait::Answered) {
                Done(child, generation);
                return Picture(answer, at);
            }
            ::munmap(at, size_t(answer.bytes));
        } else if (wait == Wait::Answered) {
            return Accept(child, generation, job, answer, shared, surplus);
        }
        if (shared >= 0)
            ::close(shared);
        const bool outside = wait == Wait::Gone && EndedFromOutside(child);
        Kill(child, generation);
        if (wait == Wait::Cancelled)
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        if ((wait == Wait::Stuck || outside) && !triedAgain && !PictureDecoder::Cancelled()) {
            triedAgain = true;
            continue;
        }
        // Crashed, killed by its limits, garbled, or still at it: the file
        // is damaged as far as anybody can tell.
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    }
}

} // namespace DecoderHost
