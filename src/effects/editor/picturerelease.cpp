#include "effects/editor/picturerelease.h"

#include <QThreadPool>

namespace {
QThreadPool& ReleasePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}
} // namespace

void ReleaseOffThread(QImage&& picture)
{
    QImage held = std::move(picture);
    if (held.isNull() || !held.isDetached())
        return;
    ReleasePool().start([held = std::move(held)]() mutable { held = QImage(); });
}
