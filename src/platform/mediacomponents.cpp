#include "platform/mediacomponents.h"

#include <gst/gst.h>

namespace Platform {
namespace {
MediaElementHook& Hook()
{
    static MediaElementHook hook;
    return hook;
}

bool ElementPresent(const QString& name)
{
    if (Hook())
        return Hook()(name);
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}
} // namespace

QStringList RequiredMediaElements()
{
    return {QStringLiteral("playbin"), QStringLiteral("volume"),
            QStringLiteral("equalizer-3bands"), QStringLiteral("spectrum"),
            QStringLiteral("appsink"), QStringLiteral("videoconvert")};
}

QStringList MissingMediaElements()
{
    QStringList missing;
    for (const QString& name : RequiredMediaElements()) {
        if (!ElementPresent(name))
            missing << name;
    }
    return missing;
}

void SetMediaElementHook(MediaElementHook hook) { Hook() = std::move(hook); }

} // namespace Platform
