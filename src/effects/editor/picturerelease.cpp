#include "effects/editor/picturerelease.h"

#include "browser/thumbs/releasethread.h"

#include <memory>

void ReleaseOffThread(QImage&& picture)
{
    QImage held = std::move(picture);
    if (held.isNull() || !held.isDetached())
        return;
    DropOnReleaseThread(std::make_shared<QImage>(std::move(held)));
}
