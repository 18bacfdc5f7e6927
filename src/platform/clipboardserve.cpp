#include "platform/clipboardserve.h"

#include "platform/clipboardfetch.h"
#include "platform/pictureclipboard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <poll.h>
#include <vector>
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
// empty piece ends. Begin() watches the requestor's window and writes the
// INCR header (false when the window is gone); Serve() writes the pieces
// once the requestor has been told, giving up when its window goes or it is
// silent too long.
bool BeginPieces(xcb_connection_t* c, const Request& request, const QByteArray& png, xcb_atom_t incr)
{
    const uint32_t watch[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> gone(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, request.requestor, XCB_CW_EVENT_MASK, watch)),
        std::free);
    if (gone)
        return false;
    const uint32_t size = uint32_t(std::min<qsizetype>(png.size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr, 32, 1, &size);
    return true;
}

void ServePieces(xcb_connection_t* c, const Request& request, const QByteArray& png)
{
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

void SendInPieces(xcb_connection_t* c, const Request& request, const QByteArray& png, xcb_atom_t incr)
{
    if (!BeginPieces(c, request, png, incr))
        return;
    Notify(c, request, request.property);
    ServePieces(c, request, png);
}

// Several types asked at once: the requestor's property lists pairs of a type
// and the property to put it in. This copy gives its PNG (whole, or in pieces
// once the requestor has been told) and the list of its types; any other
// pair is marked refused, as the convention says.
void SendMultiple(xcb_connection_t* c, const Request& request, const QByteArray& png,
                  const ClipboardServe::Atoms& atoms)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> asked(
        xcb_get_property_reply(c, xcb_get_property(c, 0, request.requestor, request.property,
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr),
        std::free);
    if (!asked || asked->format != 32) {
        Notify(c, request, XCB_ATOM_NONE);
        return;
    }
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(asked.get()));
    std::vector<xcb_atom_t> pairs(values, values + (xcb_get_property_value_length(asked.get()) / 4) / 2 * 2);
    Request inPieces{};
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const xcb_atom_t target = pairs[i];
        const Request one{request.requestor, request.selection, target, pairs[i + 1], request.time};
        bool given = false;
        if (one.property != XCB_ATOM_NONE && target == atoms.targets) {
            const xcb_atom_t types[] = {atoms.targets, atoms.multiple, atoms.png};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, one.requestor, one.property, XCB_ATOM_ATOM, 32,
                                std::size(types), types);
            given = true;
        } else if (one.property != XCB_ATOM_NONE && target == atoms.png && png.size() <= kPiece) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, one.requestor, one.property, target, 8,
                                uint32_t(png.size()), png.constData());
            given = true;
        } else if (one.property != XCB_ATOM_NONE && target == atoms.png && !inPieces.requestor) {
            // One transfer in pieces per request is plenty: the same PNG twice
            // is refused the second time.
            given = BeginPieces(c, one, png, atoms.incr);
            if (given)
                inPieces = one;
        }
        if (!given)
            pairs[i + 1] = XCB_ATOM_NONE;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atoms.atomPair, 32,
                        uint32_t(pairs.size()), pairs.data());
    Notify(c, request, request.property);
    if (inPieces.requestor)
        ServePieces(c, inPieces, png);
    else
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void Transfer(const Request& request, const QByteArray& png, const ClipboardServe::Atoms& atoms)
{
    // The program's own X server, which is not always the one DISPLAY names.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(ClipboardFetch::DisplayName().constData(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        RefuseOnGuiThread(request);
        return;
    }
    if (request.target == atoms.multiple)
        SendMultiple(connection.get(), request, png, atoms);
    else if (png.size() <= kPiece)
        SendWhole(connection.get(), request, png);
    else
        SendInPieces(connection.get(), request, png, atoms.incr);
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

ClipboardServe::ClipboardServe(const Atoms& atoms)
    : m_atoms(atoms)
{
}

void ClipboardServe::Install()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    // The workers reach the server the program's windows are on, by the name
    // Qt opened it with.
    if (ClipboardFetch::DisplayName().isEmpty())
        return;
    xcb_connection_t* c = QtConnection();
    if (!c)
        return;
    const Atoms atoms{Atom(c, "CLIPBOARD"), Atom(c, "image/png"), Atom(c, "INCR"),
                      Atom(c, "MULTIPLE"), Atom(c, "TARGETS"), Atom(c, "ATOM_PAIR")};
    if (!atoms.clipboard || !atoms.png || !atoms.incr || !atoms.multiple || !atoms.targets || !atoms.atomPair)
        return;
    // Lives as long as the program.
    qApp->installNativeEventFilter(new ClipboardServe(atoms));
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
    const bool multiple = asked->target == m_atoms.multiple;
    if (asked->selection != m_atoms.clipboard || (asked->target != m_atoms.png && !multiple))
        return false;
    // Another owner's: Qt answers.
    if (!PictureClipboard::HoldsCopy())
        return false;
    const QByteArray png = PictureClipboard::OfferedPng();
    // Before its PNG is made a copy offers no type at all, which Qt says.
    if (multiple && png.isEmpty())
        return false;
    // A requestor that names no property is an old one: the target is used
    // (a MULTIPLE names its list there, so it has none to give).
    const Request request{asked->requestor, asked->selection, asked->target,
                          asked->property ? asked->property : (multiple ? XCB_ATOM_NONE : asked->target),
                          asked->time};
    // A copy whose PNG is still being made is refused (Qt would answer with
    // an empty PNG), as is a request beyond what may run at once.
    if (png.isEmpty() || !request.property || g_inFlight.load() >= kMaxTransfers) {
        Notify(QtConnection(), request, XCB_ATOM_NONE);
        return true;
    }
    ++g_inFlight;
    // A transfer that started finishes even when a later copy comes: it
    // answers a request made while this copy was on the clipboard.
    Pool().start([request, png, atoms = m_atoms] {
        Transfer(request, png, atoms);
        --g_inFlight;
    });
    return true;
}
