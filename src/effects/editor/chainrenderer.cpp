#include "effects/editor/chainrenderer.h"

#include "effects/editor/picturerelease.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

// The render thread and what it shares with the renderer. The thread and
// its queued reports hold it by shared pointers, so a renderer deleted
// mid-job costs the GUI thread nothing: the thread abandons its job, lets go
// of its pictures there and ends.
struct ChainRenderer::Thread : std::enable_shared_from_this<ChainRenderer::Thread> {
    struct Job {
        quint64 generation;
        CancelToken cancel;
        int firstRow;
        QImage input;
        QList<ChainStep> steps;
    };
    using Reported = std::function<void(ChainRenderer*, const QImage&)>;

    explicit Thread(StepFunction f) : apply(std::move(f)) {}

    StepFunction apply;
    // Read on the GUI thread only: where reports go while the renderer lives.
    QPointer<ChainRenderer> owner;
    std::atomic<quint64> generation{0};
    std::mutex lock;
    std::condition_variable wake;
    std::optional<Job> next;
    bool stop = false;

    bool Current(quint64 g) const { return generation.load() == g; }

    void Loop();
    void Run(Job& job);
    // Runs `what` on the GUI thread when the renderer is still there and the
    // job still the current one. The picture that goes with the report is
    // let go on the release thread when it is the last hold on it.
    void Report(quint64 g, Reported what, QImage picture = QImage());
};

void ChainRenderer::Thread::Loop()
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock<std::mutex> held(lock);
            wake.wait(held, [this] { return stop || next.has_value(); });
            if (stop)
                return;
            job.swap(next);
        }
        Run(*job);
        job.reset();
        Report(0, {});
    }
}

namespace {
// A picture the render thread holds: let go on the release thread, which
// hands a large one back in slices, never in one long unmapping that other
// threads (the GUI thread among them) would wait for.
struct Held {
    QImage picture;
    ~Held() { ReleaseOffThread(std::move(picture)); }
};
} // namespace

void ChainRenderer::Thread::Run(Job& job)
{
    const quint64 g = job.generation;
    Held input{std::move(job.input)};
    for (int i = 0; i < job.steps.size(); ++i) {
        if (!Current(g))
            return;
        const int row = job.firstRow + i;
        Report(g, [row](ChainRenderer* r, const QImage&) { Q_EMIT r->rowStarted(row); });
        const Progress progress = [this, g, row](int current, int total) {
            if (Current(g))
                Report(g, [row, current, total](ChainRenderer* r, const QImage&) {
                    Q_EMIT r->progressed(row, current, total);
                });
        };
        Held result;
        try {
            result.picture = apply(job.steps.at(i), input.picture, progress, job.cancel);
        } catch (const std::bad_alloc&) {
            // Reported as a failed step, as a null result is.
            result.picture = QImage();
        }
        if (!Current(g) || job.cancel.IsCancelled())
            return;
        if (result.picture.isNull()) {
            Report(g, [row](ChainRenderer* r, const QImage&) {
                r->m_rendering = false;
                Q_EMIT r->rowFailed(row);
                Q_EMIT r->finished();
            });
            return;
        }
        Report(g, [row](ChainRenderer* r, const QImage& picture) { Q_EMIT r->rowRendered(row, picture); },
               result.picture);
        std::swap(input.picture, result.picture);
    }
    Report(g, [](ChainRenderer* r, const QImage&) {
        r->m_rendering = false;
        Q_EMIT r->finished();
    });
}

void ChainRenderer::Thread::Report(quint64 g, Reported what, QImage picture)
{
    {
        // A renderer that is gone hears nothing: a job it left running posts
        // no more, not even at the program's end, while the application
        // object may be going.
        std::lock_guard<std::mutex> held(lock);
        if (stop) {
            Held dropped{std::move(picture)};
            return;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Checked again on the GUI thread: a Start() or Cancel() made after the
    // report was queued must still drop it. Generation 0 is the end of a job,
    // which counts whatever job it was.
    QMetaObject::invokeMethod(app, [self = shared_from_this(), g, what = std::move(what),
                                    picture = std::move(picture)]() mutable {
        ChainRenderer* r = self->owner.data();
        if (r && g == 0)
            r->JobEnded();
        else if (r && self->Current(g))
            what(r, picture);
        ReleaseOffThread(std::move(picture));
    }, Qt::QueuedConnection);
}

ChainRenderer::ChainRenderer(StepFunction apply, QObject* parent)
    : QObject(parent)
    , m_thread(std::make_shared<Thread>(std::move(apply)))
{
    m_thread->owner = this;
    // One job at a time: a superseded job ends before the next one starts,
    // so two full-size renders never compete for memory.
    std::thread([thread = m_thread] { thread->Loop(); }).detach();
}

ChainRenderer::~ChainRenderer()
{
    Cancel();
    std::optional<Thread::Job> waiting;
    {
        std::lock_guard<std::mutex> held(m_thread->lock);
        m_thread->stop = true;
        waiting.swap(m_thread->next);
    }
    m_thread->wake.notify_one();
    if (waiting)
        ReleaseOffThread(std::move(waiting->input));
}

void ChainRenderer::Start(int firstRow, const QImage& input, const QList<ChainStep>& steps)
{
    m_cancel.Cancel();
    m_cancel = CancelToken();
    const quint64 generation = ++m_thread->generation;
    m_rendering = true;
    std::optional<Thread::Job> superseded;
    {
        std::lock_guard<std::mutex> held(m_thread->lock);
        // A job that has not begun yet is dropped whole; it still counts as
        // one that ended.
        superseded.swap(m_thread->next);
        m_thread->next = Thread::Job{generation, m_cancel, firstRow, input, steps};
    }
    m_thread->wake.notify_one();
    if (superseded)
        ReleaseOffThread(std::move(superseded->input));
    else
        ++m_running;
}

void ChainRenderer::Cancel()
{
    m_cancel.Cancel();
    ++m_thread->generation;
    m_rendering = false;
}

void ChainRenderer::JobEnded()
{
    if (--m_running == 0)
        Q_EMIT becameIdle();
}
