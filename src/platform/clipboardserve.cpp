#include "platform/clipboardserve.h"

#include "platform/pictureclipboard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

// A requestor takes a PNG in pieces of this size, so that no single write
// holds the X server for long: every other client, this program's windows
// included, waits while the server copies one.
constexpr qsizetype kPiece = 256 * 1024;
// A requestor silent this long has gone or given up.
constexpr int kSilentMs = 5000;
// Transfers at once; a request beyond them is refused, never queued behind
// requestors that may be slow to read.
constexpr int kMaxTransfers = 8;

std::atomic<int> g_inFlight{0};

struct Request {
    xcb_window_t requestor;
    xcb_atom_t selection;
    xcb_atom_t target;
    xcb_atom_t property;
    xcb_timestamp_t time;
};

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

xcb_connection_t* QtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Tells the requestor where its answer is; XCB_ATOM_NONE refuses.
void Notify(xcb_connection_t* c, const Request& request, xcb_atom_t property)
{
    // Sent events are 32 bytes whatever their kind.
    char buffer[32] = {};
    auto* event = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
    event->response_type = XCB_SELECTION_NOTIFY;
    event->time = request.time;
    event->requestor = request.requestor;
    event->selection = request.selection;
    event->target = request.target;
    event->property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(c);
}

void RefuseOnGuiThread(const Request& request)
{
    // A program that is ending answers nobody.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [request] {
        if (xcb_connection_t* c = QtConnection())
            Notify(c, request, XCB_ATOM_NONE);
    }, Qt::QueuedConnection);
}

// The next event, or null when the requestor was silent too long or the
// connection broke.
Event Next(xcb_connection_t* c, const QElapsedTimer& silent)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return Event(event, std::free);
        const qint64 left = kSilentMs - silent.elapsed();
        if (xcb_connection_has_error(c) || left <= 0)
            return Event(nullptr, std::free);
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
}

void SendWhole(xcb_connection_t* c, const Request& request, const QByteArray& png)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                        uint32_t(png.size()), png.constData());
    Notify(c, request, request.property);
    // Hang up only once the server has done both.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The X way for data larger than one write: the property first says INCR,
// then each piece is written once the requestor deleted the one before; an
// empty piece ends. Gives up when the requestor's window goes or it is
// silent too long.
void SendInPieces(xcb_connection_t* c, const Request& request, const QByteArray& png, xcb_atom_t incr)
{
    const uint32_t watch[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> gone(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, request.requestor, XCB_CW_EVENT_MASK, watch)),
        std::free);
    if (gone)
        return;
    const uint32_t size = uint32_t(std::min<qsizetype>(png.size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1, &size);
    Notify(c, request, request.property);
    QElapsedTimer silent;
    silent.start();
    for (qsizetype sent = 0;;) {
        const Event event = Next(c, silent);
        if (!event)
            return;
        const uint8_t type = event->response_type & 0x7f;
        // An error: the window went between two writes.
        if (type == 0)
            return;
        if (type == XCB_DESTROY_NOTIFY
            && reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == request.requestor)
            return;
        const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
        if (type != XCB_PROPERTY_NOTIFY || changed->window != request.requestor
            || changed->atom != request.property || changed->state != XCB_PROPERTY_DELETE)
            continue;
        const qsizetype length = std::min(kPiece, png.size() - sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                            uint32_t(length), png.constData() + sent);
        sent += length;
        if (length == 0)
            break;
        xcb_flush(c);
        silent.restart();
    }
    // Stop watching the requestor's window before hanging up.
    const uint32_t none[] = {0};
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, none);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void Transfer(const Request& request, const QByteArray& png, xcb_atom_t incr)
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        RefuseOnGuiThread(request);
        return;
    }
    if (png.size() <= kPiece)
        SendWhole(connection.get(), request, png);
    else
        SendInPieces(connection.get(), request, png, incr);
}

QThreadPool& Pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("Clipboard transfers"));
        p->setMaxThreadCount(kMaxTransfers);
        return p;
    }();
    return *pool;
}

} // namespace

ClipboardServe::ClipboardServe(uint32_t clipboard, uint32_t png, uint32_t incr)
    : m_clipboard(clipboard), m_png(png), m_incr(incr)
{
}

void ClipboardServe::Install()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    // The workers reach the server through DISPLAY, as Qt does.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    xcb_connection_t* c = QtConnection();
    if (!c)
        return;
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t png = Atom(c, "image/png");
    const xcb_atom_t incr = Atom(c, "INCR");
    if (!clipboard || !png || !incr)
        return;
    // Lives as long as the program.
    qApp->installNativeEventFilter(new ClipboardServe(clipboard, png, incr));
}

int ClipboardServe::InFlight()
{
    return g_inFlight.load();
}

bool ClipboardServe::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* asked = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (asked->selection != m_clipboard || asked->target != m_png)
        return false;
    // Another owner's: Qt answers.
    if (!PictureClipboard::HoldsCopy())
        return false;
    // A requestor that names no property is an old one: the target is used.
    const Request request{asked->requestor, asked->selection, asked->target,
                          asked->property ? asked->property : asked->target, asked->time};
    // A copy whose PNG is still being made is refused (Qt would answer with
    // an empty PNG), as is a request beyond what may run at once.
    const QByteArray png = PictureClipboard::OfferedPng();
    if (png.isEmpty() || g_inFlight.load() >= kMaxTransfers) {
        Notify(QtConnection(), request, XCB_ATOM_NONE);
        return true;
    }
    ++g_inFlight;
    // A transfer that started finishes even when a later copy comes: it
    // answers a request made while this copy was on the clipboard.
    Pool().start([request, png, incr = m_incr] {
        Transfer(request, png, incr);
        --g_inFlight;
    });
    return true;
}
