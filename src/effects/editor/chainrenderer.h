#pragma once
// Renders steps of an effects chain off the GUI thread, one job at a time.
// A job starts at a row with that row's input picture and a snapshot of the
// steps from there to the end; it renders them in order, each from the
// picture before it, and reports each result on the GUI thread.
//
// Start() supersedes the job before it: the older job's token is cancelled,
// so the routine at work stops within a band of rows, and nothing of that job
// is reported any more, so no stale picture reaches the chain. Jobs run one
// after the other on a thread of their own, never two at once, and Idle()
// tells when the last of them has ended.
//
// Deleting the renderer never waits for its thread: the job at work is
// cancelled, and the thread ends on its own once the routine notices,
// letting go of the pictures it holds there.
#include <QImage>
#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "effects/editor/effectchain.h"
#include "effects/routines/effectrun.h"

class ChainRenderer : public QObject {
    Q_OBJECT
public:
    // Reports work done of the whole, on the render thread.
    using Progress = std::function<void(int current, int total)>;
    // Applies one step to its input, stopping early once `cancel` is set. A
    // null result that was not cancelled means the step failed (for instance
    // a picture too large to allocate).
    using StepFunction = std::function<QImage(const ChainStep& step, const QImage& input,
                                              const Progress& progress, const CancelToken& cancel)>;

    explicit ChainRenderer(StepFunction apply, QObject* parent = nullptr);
    // Cancels the current job; the render thread ends by itself.
    ~ChainRenderer() override;

    void Start(int firstRow, const QImage& input, const QList<ChainStep>& steps);
    // Drops the current job: nothing more of it is reported.
    void Cancel();
    // True from Start() until the current job has finished or failed.
    bool IsRendering() const { return m_rendering; }
    // True while no job of any generation runs any more.
    bool Idle() const { return m_running == 0; }

Q_SIGNALS:
    void rowStarted(int row);
    void progressed(int row, int current, int total);
    void rowRendered(int row, const QImage& picture);
    void rowFailed(int row);
    // The current job rendered its last row, or stopped at a failed one.
    void finished();
    // No job runs any more (emitted after finished, and after cancelled jobs end).
    void becameIdle();

private:
    struct Thread;
    void JobEnded();

    // Shared with the render thread, which outlives the renderer when it is
    // deleted mid-job.
    std::shared_ptr<Thread> m_thread;
    CancelToken m_cancel;
    bool m_rendering = false;
    int m_running = 0;
};
