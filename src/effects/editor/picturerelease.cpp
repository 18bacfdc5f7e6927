#include "effects/editor/picturerelease.h"

#include "platform/releasethread.h"

#include <memory>

void ReleaseOffThread(QImage&& picture)
{
    QImage held = std::move(picture);
    if (held.isNull() || !held.isDetached())
        return;
    // The chain's large pictures live in mappings of their own, which their
    // last holder hands back a slice at a time; on the release thread that
    // holder is never the window's.
    DropOnReleaseThread(std::make_shared<QImage>(std::move(held)));
}
