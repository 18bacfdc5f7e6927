#include "effects/editor/chainrenderer.h"

#include <QMetaObject>
#include <new>

ChainRenderer::ChainRenderer(StepFunction apply, QObject* parent)
    : QObject(parent)
    , m_apply(std::move(apply))
{
    // One job at a time: a superseded job ends before the next one starts,
    // so two full-size renders never compete for memory.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

ChainRenderer::~ChainRenderer()
{
    Cancel();
    m_pool.waitForDone();
}

void ChainRenderer::Start(int firstRow, const QImage& input, const QList<ChainStep>& steps)
{
    m_cancel.Cancel();
    m_cancel = CancelToken();
    const quint64 generation = ++m_generation;
    m_rendering = true;
    ++m_running;
    m_pool.start([this, generation, cancel = m_cancel, firstRow, input, steps] {
        Run(generation, cancel, firstRow, input, steps);
        QMetaObject::invokeMethod(this, [this] { JobEnded(); }, Qt::QueuedConnection);
    });
}

void ChainRenderer::Cancel()
{
    m_cancel.Cancel();
    ++m_generation;
    m_rendering = false;
}

void ChainRenderer::Run(quint64 generation, CancelToken cancel, int firstRow, QImage input,
                        QList<ChainStep> steps)
{
    for (int i = 0; i < steps.size(); ++i) {
        if (!Current(generation))
            return;
        const int row = firstRow + i;
        Report(generation, [this, row] { Q_EMIT rowStarted(row); });
        const Progress progress = [this, generation, row](int current, int total) {
            if (Current(generation))
                Report(generation, [this, row, current, total] { Q_EMIT progressed(row, current, total); });
        };
        QImage result;
        try {
            result = m_apply(steps.at(i), input, progress, cancel);
        } catch (const std::bad_alloc&) {
            // Reported as a failed step, as a null result is.
            result = QImage();
        }
        if (!Current(generation) || cancel.IsCancelled())
            return;
        if (result.isNull()) {
            Report(generation, [this, row] {
                m_rendering = false;
                Q_EMIT rowFailed(row);
                Q_EMIT finished();
            });
            return;
        }
        Report(generation, [this, row, result] { Q_EMIT rowRendered(row, result); });
        input = result;
    }
    Report(generation, [this] {
        m_rendering = false;
        Q_EMIT finished();
    });
}

void ChainRenderer::Report(quint64 generation, std::function<void()> what)
{
    // Checked again on the GUI thread: a Start() or Cancel() made after the
    // report was queued must still drop it.
    QMetaObject::invokeMethod(this, [this, generation, what = std::move(what)] {
        if (Current(generation))
            what();
    }, Qt::QueuedConnection);
}

void ChainRenderer::JobEnded()
{
    if (--m_running == 0)
        Q_EMIT becameIdle();
}
