#include "platform/mediacomponents.h"

#include <QMetaObject>
#include <QObject>
#include <gst/gst.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace Platform {
namespace {
std::mutex g_hookLock;
std::atomic<int> g_patienceMs{20000};

MediaElementHook& Hook()
{
    static MediaElementHook hook;
    return hook;
}

MediaElementHook CurrentHook()
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    return Hook();
}

bool ElementPresent(const MediaElementHook& hook, const QString& name)
{
    if (hook)
        return hook(name);
    // Not gst_is_initialized(): while another thread is still setting
    // GStreamer up, this waits for it instead of reading a half-built registry.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

QStringList Missing(const MediaElementHook& hook)
{
    QStringList missing;
    for (const QString& name : RequiredMediaElements()) {
        if (!ElementPresent(hook, name))
            missing << name;
    }
    return missing;
}
} // namespace

QStringList RequiredMediaElements()
{
    return {QStringLiteral("playbin"), QStringLiteral("volume"),
            QStringLiteral("equalizer-3bands"), QStringLiteral("spectrum"),
            QStringLiteral("appsink"), QStringLiteral("videoconvert")};
}

QStringList MissingMediaElements() { return Missing(CurrentHook()); }

void StartMediaSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { gst_init_check(nullptr, nullptr, nullptr); }).detach(); });
}

void CheckMediaElements(QObject* context, std::function<void(const QStringList&)> done)
{
    std::thread([context, hook = CurrentHook(), done = std::move(done)] {
        const QStringList missing = Missing(hook);
        QMetaObject::invokeMethod(context, [done, missing] { done(missing); }, Qt::QueuedConnection);
    }).detach();
}

int MediaCheckPatienceMs() { return g_patienceMs.load(); }
void SetMediaCheckPatience(int ms) { g_patienceMs.store(ms); }

void SetMediaElementHook(MediaElementHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    Hook() = std::move(hook);
}

} // namespace Platform
