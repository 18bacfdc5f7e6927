#include "platform/quit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

namespace Platform {
namespace {
// Read by decoders on any thread, so they stop once a quit is asked.
std::atomic<bool> g_requested{false};
int g_status = 0;
}

void RequestQuit(int status)
{
    g_requested = true;
    g_status = qMax(g_status, status);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const int code = g_status;
        // Queued, so a request made before exec() still ends the loop once it
        // runs. A request withdrawn meanwhile (tests) ends nothing.
        QMetaObject::invokeMethod(app, [code] {
            if (g_requested)
                QCoreApplication::exit(code);
        }, Qt::QueuedConnection);
    }
}

bool QuitRequested() { return g_requested; }
int QuitStatus() { return g_status; }

void ResetQuitRequest()
{
    g_requested = false;
    g_status = 0;
}

} // namespace Platform
