#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "media/player/levelbands.h"

#include "platform/mediumqueue.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QVector>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Where a movie's pipeline is told to play, pause and seek: a flushing seek
// waits for the read under way, and holds the pipeline's state lock (every
// later change of state) until it returns. Queued by the file's medium, so
// a share that stopped answering holds only its own threads.
Platform::MediumQueue& CommandQueue()
{
    static auto* queue = new Platform::MediumQueue(2);
    return *queue;
}

} // namespace

// What the window asked of the pipeline and has not been sent yet. One
// sending runs at a time for each movie, so the pipeline hears the requests
// in their order; a newer seek replaces one not sent.
struct Movie::Control {
    std::mutex lock;
    std::condition_variable settled;
    GstElement* pipeline = nullptr;  // a reference of its own, so a sending outlives the movie
    bool gone = false;               // the movie went: nothing more is sent
    bool sending = false;            // a sending is queued or runs
    double seek = -1;                // seconds; -1: none waiting
    GstState wanted = GST_STATE_PAUSED;
    GstState sent = GST_STATE_PAUSED;
    QElapsedTimer waiting;           // since the oldest request not done
    std::atomic<bool> busy{false};

    ~Control()
    {
        if (pipeline)
            gst_object_unref(pipeline);
    }

    // Sends whatever waits until nothing does. Runs on the medium's queue.
    static void SendAll(const std::shared_ptr<Control>& c)
    {
        std::unique_lock<std::mutex> hold(c->lock);
        for (;;) {
            if (c->gone || (c->seek < 0 && c->wanted == c->sent)) {
                c->sending = false;
                c->busy.store(false);
                c->settled.notify_all();
                return;
            }
            if (c->seek >= 0) {
                const double at = std::exchange(c->seek, -1.0);
                hold.unlock();
                gst_element_seek_simple(c->pipeline, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(at * GST_SECOND));
            } else {
                const GstState state = c->sent = c->wanted;
                hold.unlock();
                gst_element_set_state(c->pipeline, state);
            }
            hold.lock();
        }
    }
};

// Once the movie opened (prerolled, paused), the pipeline is told what the
// window asks only through its medium's queue.
void Movie::HandOverCommands()
{
    m_control = std::make_shared<Control>();
    m_control->pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
}

void Movie::StopCommands()
{
    if (!m_control)
        return;
    // Nothing more is sent; a sending under way ends with its request.
    std::lock_guard<std::mutex> hold(m_control->lock);
    m_control->gone = true;
    m_control->settled.notify_all();
}

void Movie::Send()
{
    if (!m_control)
        return;
    std::shared_ptr<Control> c = m_control;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        if (c->sending || c->gone)
            return;
        c->sending = true;
        c->busy.store(true);
        c->waiting.start();
    }
    CommandQueue().Run(m_path, [c] { Control::SendAll(c); });
}

void Movie::Play()
{
    m_playing = true;
    if (m_control) {
        std::lock_guard<std::mutex> hold(m_control->lock);
        m_control->wanted = GST_STATE_PLAYING;
    }
    Send();
}

void Movie::Pause()
{
    m_playing = false;
    if (m_control) {
        std::lock_guard<std::mutex> hold(m_control->lock);
        m_control->wanted = GST_STATE_PAUSED;
    }
    Send();
}

qint64 Movie::CommandWaitingMs() const
{
    if (!m_control || !m_control->busy.load())
        return -1;
    std::lock_guard<std::mutex> hold(m_control->lock);
    return m_control->sending ? m_control->waiting.elapsed() : -1;
}

double Movie::Position() const
{
    // While the pipeline has not heard a request yet (a seek waiting for a
    // read), asking it would wait too: the place asked for is the answer.
    // Nor while its length is asked: the same lock answers both.
    if ((m_control && m_control->busy.load()) || LengthAsked())
        return m_pendingSeek >= 0 ? m_pendingSeek : m_lastPosition;
    if (m_pendingSeek >= 0) {
        // The seek is done once no state change is pending any more.
        if (gst_element_get_state(m_pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC)
            return m_pendingSeek;
        const_cast<Movie*>(this)->m_pendingSeek = -1;
    }
    if (m_eos && m_duration > 0)
        return m_duration;
    gint64 position = -1;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position >= 0)
        m_lastPosition = double(position) / GST_SECOND;
    m_furthest = std::max(m_furthest, m_lastPosition);
    // A length not known yet, or one the stream has outrun, is asked again.
    if (m_duration <= 0 || m_lastPosition > m_duration)
        const_cast<Movie*>(this)->LearnDuration();
    return m_lastPosition;
}

void Movie::SetPosition(double seconds)
{
    double at = std::max(0.0, seconds);
    at = std::min(at, m_duration > 0 ? m_duration : m_furthest);
    m_eos = false;
    m_pendingSeek = at;
    m_lastPosition = at;
    if (m_control) {
        std::lock_guard<std::mutex> hold(m_control->lock);
        m_control->seek = at;
    }
    Send();
}

bool Movie::WaitSettled(int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    if (m_control) {
        std::unique_lock<std::mutex> hold(m_control->lock);
        if (!m_control->settled.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                         [c = m_control.get()] { return !c->sending; }))
            return false;
    }
    const qint64 left = std::max<qint64>(0, timeoutMs - waited.elapsed());
    return gst_element_get_state(m_pipeline, nullptr, nullptr, GstClockTime(left) * GST_MSECOND)
        != GST_STATE_CHANGE_ASYNC;
}

void Movie::SetVolume(int volume)
{
    g_object_set(m_volume, "volume", std::clamp(volume, 0, 255) / 255.0, nullptr);
}

double Movie::VolumeFactor() const
{
    gdouble v = 0;
    g_object_get(m_volume, "volume", &v, nullptr);
    return v;
}

void Movie::SetBass(int level)
{
    g_object_set(m_equalizer, "band0", LevelBands::GainDb(level), nullptr);
}

void Movie::SetTreble(int level)
{
    g_object_set(m_equalizer, "band2", LevelBands::GainDb(level), nullptr);
}

double Movie::BandGain(int band) const
{
    gdouble gain = 0;
    const QByteArray name = "band" + QByteArray::number(band);
    g_object_get(m_equalizer, name.constData(), &gain, nullptr);
    return gain;
}

QByteArray Movie::Levels() const
{
    QMutexLocker lock(&m_lock);
    return m_levels;
}

QByteArray Movie::FirstLevels() const
{
    QMutexLocker lock(&m_lock);
    return m_firstLevels;
}

// Streaming threads: levels are kept at once; the end and errors are queued
// here (not on the bus, whose queue they would reach only after this handler
// returned, possibly after the drain had looked) for one queued drain on the
// object's thread, which also empties the bus of everything else.
int Movie::BusSync(GstBus*, GstMessage* message, void* data)
{
    auto* self = static_cast<Movie*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT
        && gst_message_has_name(message, "spectrum")) {
        self->TakeLevels(message);
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ELEMENT && gst_message_has_name(message, "missing-plugin")) {
        // What the decoder was wanted for, in words when the demuxer gave them.
        const GstStructure* s = gst_message_get_structure(message);
        const gchar* name = gst_structure_get_string(s, "name");
        GstCaps* caps = nullptr;
        QString what = QString::fromUtf8(name ? name : "");
        if (what.isEmpty() && gst_structure_get(s, "detail", GST_TYPE_CAPS, &caps, nullptr) && caps) {
            GstRef::Caps owned(caps);
            what = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        }
        QMutexLocker lock(&self->m_messageLock);
        if (self->m_missing.isEmpty())
            self->m_missing = what.isEmpty() ? QStringLiteral("?") : what;
    }
    const bool ours = type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR;
    if (ours) {
        QMutexLocker lock(&self->m_messageLock);
        self->m_messages.push_back(message);
    }
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &Movie::DrainBus, Qt::QueuedConnection);
    return ours ? GST_BUS_DROP : GST_BUS_PASS;
}

void Movie::DrainBus()
{
    m_drainQueued.store(false);
    std::deque<GstMessage*> messages;
    {
        QMutexLocker lock(&m_messageLock);
        messages.swap(m_messages);
    }
    for (GstMessage* m : messages) {
        GstRef::Message owned(m);
        if (m_pipeline)
            Handle(m);
    }
    // Of the rest (states, tags, quality reports) only a new length is of use.
    if (m_pipeline) {
        GstRef::Bus bus(gst_element_get_bus(m_pipeline));
        bool lengthChanged = false;
        while (GstRef::Message rest{gst_bus_pop(bus.get())})
            lengthChanged |= GST_MESSAGE_TYPE(rest.get()) == GST_MESSAGE_DURATION_CHANGED;
        if (lengthChanged)
            LearnDuration();
    }
}
void Movie::Handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        TakeEnd();
        m_eos = true;
        Q_EMIT EndReached();
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString reason = QString::fromUtf8(error ? error->message : "");
        g_clear_error(&error);
        Pause();
        Q_EMIT Failed(reason);
        break;
    }
    default:
        break;
    }
}

void Movie::TakeLevels(GstMessage* message)
{
    const GValue* list = gst_structure_get_value(gst_message_get_structure(message), "magnitude");
    if (!list)
        return;
    QVector<float> magnitudes(int(gst_value_list_get_size(list)));
    for (int i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = g_value_get_float(gst_value_list_get_value(list, guint(i)));
    const QByteArray levels = LevelBands::Octaves(magnitudes);
    {
        QMutexLocker lock(&m_lock);
        m_levels = levels;
        if (m_firstLevels.isNull())
            m_firstLevels = levels;
    }
    ++m_readings;
}
