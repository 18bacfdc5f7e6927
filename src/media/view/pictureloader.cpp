#include "media/view/pictureloader.h"

#include <pthread.h>
#include <time.h>

namespace {

// One picture decodes while the next is read ahead, on each medium.
constexpr int kThreadsPerMedium = 2;

// A decode that waits for its bytes spends less than this share of the
// time on the processor.
constexpr double kBusyShare = 0.2;

qint64 CpuNs(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return -1;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

struct PictureLoader::Job {
    enum Phase { Queued, Looking, Decoding, Done };
    QString path;
    QSize fitInto;
    std::atomic<bool> stop{false};
    std::atomic<int> phase{Queued};
    // The decoding thread's processor clock, once it has one.
    std::atomic<bool> hasClock{false};
    clockid_t clock{};
    // Written by the worker before it posts, read on the loader's thread.
    DecodedPicture picture;
    FileStamp stamp;
    // On the loader's thread only: the request it answers (0 while it is
    // only read ahead) and whether its answer came.
    quint64 generation = 0;
    bool answered = false;
};

PictureLoader::PictureLoader(QObject* parent)
    : QObject(parent)
    , m_queue(kThreadsPerMedium)
    , m_link(this)
{
    qRegisterMetaType<DecodedPicture>("DecodedPicture");
    qRegisterMetaType<FileStamp>("FileStamp");
}

PictureLoader::~PictureLoader()
{
    m_link.Cut();
    Cancel();
}

void PictureLoader::Stop(const std::shared_ptr<Job>& job)
{
    if (job)
        job->stop.store(true);
}

std::shared_ptr<PictureLoader::Job> PictureLoader::Start(const QString& path, QSize fitInto)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->fitInto = fitInto;
    m_queue.Run(path, [this, job, link = m_link] {
        // Not wanted any more by the time its medium had a thread for it.
        if (!job->stop.load()) {
            if (pthread_getcpuclockid(pthread_self(), &job->clock) == 0)
                job->hasClock.store(true);
            job->phase.store(Job::Looking);
            const FileStamp before = FileStamp::Of(job->path);
            job->phase.store(Job::Decoding);
            {
                const PictureDecoder::CancelScope scope(&job->stop);
                job->picture = PictureDecoder::Decode(job->path, job->fitInto);
            }
            // The decode is the file's only when the file stayed as it was.
            if (!job->picture.IsNull() && FileStamp::Of(job->path) == before)
                job->stamp = before;
        } else {
            job->picture = DecodedPicture::Failed(PictureFailure::Cancelled);
        }
        job->hasClock.store(false);
        job->phase.store(Job::Done);
        // `this` is reached only while the link stands.
        link.Post([this, job] { Finished(job); });
    });
    return job;
}

void PictureLoader::Finished(const std::shared_ptr<Job>& job)
{
    job->answered = true;
    if (job->generation == 0)
        return;  // read ahead: kept until asked for, or dropped
    if (job->generation != m_generation) {
        job->picture = {};
        return;
    }
    const DecodedPicture picture = std::move(job->picture);
    // The picture's memory goes with the view, not with the job.
    job->picture = {};
    Q_EMIT pictureReady(job->generation, job->path, picture, job->stamp);
}

quint64 PictureLoader::Request(const QString& path, QSize fitInto)
{
    const quint64 generation = ++m_generation;
    // The picture asked for before is no longer wanted.
    Stop(m_current);
    if (m_ahead && m_ahead->path == path && m_ahead->fitInto == fitInto) {
        m_current = std::move(m_ahead);
        m_ahead.reset();
    } else {
        m_current = Start(path, fitInto);
    }
    m_current->generation = generation;
    m_lastCpuNs = -1;
    if (m_current->answered) {
        // Read ahead and already there: reported from the loop, as a
        // decode would be.
        QMetaObject::invokeMethod(this, [this, job = m_current] { Finished(job); }, Qt::QueuedConnection);
    }
    return generation;
}

void PictureLoader::Forget()
{
    ++m_generation;
    Stop(m_current);
    m_current.reset();
}

void PictureLoader::Cancel()
{
    ++m_generation;
    Stop(m_current);
    m_current.reset();
    Stop(m_ahead);
    m_ahead.reset();
}

void PictureLoader::Prefetch(const QString& path, QSize fitInto)
{
    if (m_ahead && m_ahead->path == path && m_ahead->fitInto == fitInto)
        return;
    // Only one picture is read ahead: the one before is no longer wanted.
    Stop(m_ahead);
    m_ahead = Start(path, fitInto);
}

void PictureLoader::WaitForDone()
{
    m_queue.WaitForIdle(60000);
}

bool PictureLoader::WaitsOnMedium()
{
    if (!m_current || m_current->answered)
        return false;
    const int phase = m_current->phase.load();
    if (phase == Job::Queued || phase == Job::Looking)
        return true;
    if (phase != Job::Decoding || !m_current->hasClock.load())
        return false;
    const qint64 cpu = CpuNs(m_current->clock);
    const qint64 before = m_lastCpuNs;
    const qint64 wall = m_lastLook.isValid() ? m_lastLook.nsecsElapsed() : 0;
    m_lastCpuNs = cpu;
    m_lastLook.start();
    if (cpu < 0 || before < 0 || wall <= 0)
        return false;
    return double(cpu - before) < kBusyShare * double(wall);
}
