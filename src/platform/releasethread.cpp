#include "platform/releasethread.h"

#include <QThreadPool>

namespace {
QThreadPool& ReleasePool()
{
    // Never destroyed: a drop still queued at exit is left to the system.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}
} // namespace

void DropOnReleaseThread(std::shared_ptr<void> held)
{
    if (!held)
        return;
    ReleasePool().start([held = std::move(held)]() mutable { held.reset(); });
}
