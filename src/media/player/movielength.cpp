#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "media/player/mpegaudio.h"
#include "platform/mediumqueue.h"
#include "platform/userfile.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Where the pipeline is asked its length: the question travels up to the
// file's source, which looks at the file again (a file may grow while it
// plays), and so waits for its medium. One thread per medium: a share that
// stopped answering holds the questions of its own movies there, and
// nothing of the window's.
Platform::MediumQueue& LengthQueue()
{
    static auto* queue = new Platform::MediumQueue(1);
    return *queue;
}

double Seconds(gint64 time)
{
    return time >= 0 ? double(time) / GST_SECOND : -1.0;
}

} // namespace

// The frame count of one movie: the movie goes (and cancels it) whenever it
// likes, the thread finishes on its own.
struct Movie::Count {
    std::atomic<bool> cancel{false};
    std::mutex lock;
    Movie* movie = nullptr;  // null once the movie is gone; guarded by lock
};

// The questions of one movie's length, one at a time, asked again while
// somebody asked again meanwhile (a demuxer that refines its estimate says
// so each time). Each answer brings where the stream stands as well: at its
// end that is its length. The movie goes whenever it likes; an answer on
// its way is then dropped.
struct Movie::LengthAsk {
    std::mutex lock;
    Movie* movie = nullptr;  // null once the movie is gone; guarded by lock
    bool asking = false;     // a question is queued or out; guarded by lock
    bool again = false;      // asked again meanwhile; guarded by lock
    // The question is queued or out: playbin answers every question under
    // one lock, which a question held by the medium keeps, so the window
    // asks it nothing (not even the position) until the answer came.
    std::atomic<bool> out{false};
    GstElement* pipeline = nullptr;  // a reference of its own

    ~LengthAsk()
    {
        if (pipeline)
            gst_object_unref(pipeline);
    }

    // In the medium's queue.
    static void Ask(const std::shared_ptr<LengthAsk>& ask)
    {
        for (;;) {
            gint64 duration = -1;
            gint64 position = -1;
            bool wanted = false;
            {
                std::lock_guard<std::mutex> hold(ask->lock);
                wanted = ask->movie != nullptr;
            }
            if (wanted) {
                if (!gst_element_query_duration(ask->pipeline, GST_FORMAT_TIME, &duration))
                    duration = -1;
                if (!gst_element_query_position(ask->pipeline, GST_FORMAT_TIME, &position))
                    position = -1;
            }
            std::lock_guard<std::mutex> hold(ask->lock);
            if (ask->movie) {
                Movie* movie = ask->movie;
                QMetaObject::invokeMethod(
                    movie, [movie, d = Seconds(duration), p = Seconds(position)] { movie->TakeLength(d, p); },
                    Qt::QueuedConnection);
            }
            if (!ask->movie || !std::exchange(ask->again, false)) {
                ask->asking = false;
                ask->out.store(false);
                return;
            }
        }
    }
};

// The parser's own length, after its first frames, is a guess from their bit
// rate (hours off for a VBR file with a quiet start, or sound followed by a
// gigabyte of zeros); the count of every frame replaces it. It reads the
// whole file, so the sound does not wait for it, and until it arrives the
// length is not known: nothing is shown, and Track End stays where it is.
// A length header the frames agree with is shown at once, but is only the
// encoder's word: the frames are counted after it all the same, and their
// length replaces it, before the sound gets to where the header ends.
void Movie::StartCount(Frames frames)
{
    if (frames == Frames::None)
        return;
    m_duration = 0;
    m_counting = true;
    m_count = std::make_shared<Count>();
    m_count->movie = this;
    std::thread([count = m_count, path = m_path, frames] {
        const auto hand = [&count](double seconds, bool final) {
            std::lock_guard<std::mutex> hold(count->lock);
            if (count->movie && !count->cancel.load()) {
                Movie* movie = count->movie;
                QMetaObject::invokeMethod(movie, [movie, seconds, final] { movie->TakeCount(seconds, final); },
                                          Qt::QueuedConnection);
            }
        };
        UserFile::Opened file = UserFile::Open(path);
        if (!file) {
            hand(0, true);
            return;
        }
        bool fromHeader = false;
        const double seconds = frames == Frames::Adts ? MpegAudio::AdtsLength(*file.file, &count->cancel)
                                                      : MpegAudio::Length(*file.file, &count->cancel, &fromHeader);
        hand(seconds, !fromHeader);
        if (fromHeader)
            hand(MpegAudio::FrameLength(*file.file, &count->cancel), true);
    }).detach();
}

void Movie::TakeCount(double seconds, bool final)
{
    if (!final) {
        // The header's word, until the frames tell.
        if (seconds > 0 && qAbs(seconds - m_duration) >= 0.001) {
            m_duration = seconds;
            Q_EMIT DurationChanged(seconds);
        }
        return;
    }
    m_counting = false;
    if (seconds <= 0) {
        // No frames counted after all: the pipeline's length is all there is.
        LearnDuration();
        return;
    }
    m_lengthCounted = true;
    if (qAbs(seconds - m_duration) < 0.001)
        return;
    m_duration = seconds;
    Q_EMIT DurationChanged(seconds);
}

void Movie::LearnDuration()
{
    if (m_lengthCounted || m_counting)
        return;
    AskPipeline();
}

// Asked on the movie's thread (the window's), answered through TakeLength.
void Movie::AskPipeline()
{
    if (!m_pipeline)
        return;
    if (!m_lengthAsk) {
        m_lengthAsk = std::make_shared<LengthAsk>();
        m_lengthAsk->movie = this;
        m_lengthAsk->pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    }
    {
        std::lock_guard<std::mutex> hold(m_lengthAsk->lock);
        if (m_lengthAsk->asking) {
            m_lengthAsk->again = true;
            return;
        }
        m_lengthAsk->asking = true;
        m_lengthAsk->out.store(true);
    }
    LengthQueue().Run(m_path, [ask = m_lengthAsk] { LengthAsk::Ask(ask); });
}

void Movie::TakeLength(double seconds, double position)
{
    m_furthest = std::max(m_furthest, position);
    // A count that began meanwhile has the last word.
    if (seconds > 0 && !m_lengthCounted && !m_counting && qAbs(seconds - m_duration) >= 0.001) {
        m_duration = seconds;
        Q_EMIT DurationChanged(seconds);
    }
    if (m_eos)
        StretchToEnd();
}

bool Movie::LengthAsked() const
{
    return m_lengthAsk && m_lengthAsk->out.load();
}

void Movie::StopLengthAsks()
{
    if (!m_lengthAsk)
        return;
    std::lock_guard<std::mutex> hold(m_lengthAsk->lock);
    m_lengthAsk->movie = nullptr;
}

void Movie::StopCount()
{
    if (!m_count)
        return;
    std::lock_guard<std::mutex> hold(m_count->lock);
    m_count->cancel.store(true);
    m_count->movie = nullptr;
}

void Movie::ReadLength()
{
    gint64 duration = -1;
    if (!m_lengthCounted && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        m_duration = double(duration) / GST_SECOND;
}

// The end tells the length of a stream that never told it before. Where it
// ended is asked of the pipeline, which a question of its length still out
// holds: the answer of the next question then tells.
void Movie::TakeEnd()
{
    if (LengthAsked()) {
        AskPipeline();
        return;
    }
    Position();
    StretchToEnd();
}

void Movie::StretchToEnd()
{
    const double end = m_furthest;
    if (!m_lengthCounted && end > m_duration) {
        m_duration = end;
        Q_EMIT DurationChanged(end);
    }
}
