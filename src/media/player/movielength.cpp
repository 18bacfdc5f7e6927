#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "media/player/mpegaudio.h"
#include "platform/userfile.h"

#include <mutex>
#include <thread>

// The frame count of one movie: the movie goes (and cancels it) whenever it
// likes, the thread finishes on its own.
struct Movie::Count {
    std::atomic<bool> cancel{false};
    std::mutex lock;
    Movie* movie = nullptr;  // null once the movie is gone; guarded by lock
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
    if (m_lengthCounted || m_counting || !m_pipeline)
        return;
    gint64 duration = -1;
    if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)
        return;
    const double seconds = double(duration) / GST_SECOND;
    if (qAbs(seconds - m_duration) < 0.001)
        return;
    m_duration = seconds;
    Q_EMIT DurationChanged(seconds);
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

// The end tells the length of a stream that never told it before.
void Movie::TakeEnd()
{
    Position();
    const double end = m_furthest;
    if (!m_lengthCounted && end > m_duration) {
        m_duration = end;
        Q_EMIT DurationChanged(end);
    }
}
