#include "platform/clipboardfetch.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

// From Xlib, which Qt's X platform opens the display with; declared here so
// that Xlib's macros stay out of this file.
extern "C" char* XDisplayString(Display* display);

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr), std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Waits for the first event that `wanted` takes, reading the connection as
// events come. Null when the owner is silent too long, the wait is
// cancelled or the connection fails.
template <typename Wanted>
Reply<xcb_generic_event_t> WaitFor(xcb_connection_t* c, Wanted wanted, int silentMs, const std::atomic<bool>* cancel)
{
    QElapsedTimer silent;
    silent.start();
    for (;;) {
        if (xcb_connection_has_error(c) || (cancel && cancel->load()) || silent.elapsed() > silentMs)
            return {nullptr, std::free};
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> event(raw, std::free);
            if (wanted(event.get()))
                return event;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // Short steps, so that a cancel is heard soon.
        poll(&fd, 1, 50);
    }
}

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// A connection of this reader's own to the program's X server.
Connection Connect(int* screenNumber)
{
    return Connection(xcb_connect(ClipboardFetch::DisplayName().constData(), screenNumber), xcb_disconnect);
}

} // namespace

bool ClipboardFetch::Available()
{
    return !DisplayName().isEmpty();
}

QByteArray ClipboardFetch::DisplayName()
{
    static const QByteArray name = [] {
        if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
            return QByteArray();
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 ? x11->display() : nullptr;
        const char* opened = display ? XDisplayString(display) : nullptr;
        return opened ? QByteArray(opened) : QByteArray();
    }();
    return name;
}

ClipboardFetch::Result ClipboardFetch::Read(const QString& mimeType, QByteArray* bytes, qint64 maxBytes,
                                            int silentMs, const std::atomic<bool>* cancel)
{
    // No name would mean DISPLAY, which may be another server.
    if (!Available())
        return Result::Failed;
    int screenNumber = 0;
    Connection connection = Connect(&screenNumber);
    return ReadOn(connection.get(), screenNumber, mimeType.toLatin1(), bytes, maxBytes, silentMs, cancel);
}

ClipboardFetch::Result ClipboardFetch::Formats(QStringList* formats, int silentMs, const std::atomic<bool>* cancel)
{
    formats->clear();
    if (!Available())
        return Result::Failed;
    int screenNumber = 0;
    Connection connection = Connect(&screenNumber);
    xcb_connection_t* c = connection.get();
    QByteArray targets;
    // A list of atoms; a thousand types is more than any owner offers.
    const Result read = ReadOn(c, screenNumber, QByteArrayLiteral("TARGETS"), &targets, 4096 * 4, silentMs, cancel);
    if (read != Result::Ok)
        return read;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets.constData());
    const int count = int(targets.size() / sizeof(xcb_atom_t));
    // Every name asked at once: one wait for all of them.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_atom_name(c, atoms[i]));
    for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, cookie, nullptr), std::free);
        if (!name)
            continue;
        const QString type = QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                                 xcb_get_atom_name_name_length(name.get()));
        if (!formats->contains(type))
            formats->append(type);
    }
    return Result::Ok;
}

ClipboardFetch::Result ClipboardFetch::ReadOn(xcb_connection_t* c, int screenNumber, const QByteArray& mimeType,
                                              QByteArray* bytes, qint64 maxBytes, int silentMs,
                                              const std::atomic<bool>* cancel)
{
    bytes->clear();
    if (xcb_connection_has_error(c))
        return Result::Failed;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    if (!screens.data)
        return Result::Failed;

    // A window of our own receives the bytes in one of its properties.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t target = Atom(c, mimeType);
    const xcb_atom_t property = Atom(c, "VAROLUNE_CLIPBOARD");
    const xcb_atom_t incr = Atom(c, "INCR");
    if (!clipboard || !target || !property || !incr)
        return Result::Failed;
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    Reply<xcb_generic_event_t> notified = WaitFor(c, [window](xcb_generic_event_t* e) {
        return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY
            && reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == window;
    }, silentMs, cancel);
    if (!notified)
        return Result::Failed;
    if (reinterpret_cast<xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
        return Result::NotOffered;

    // Takes the property whole and deletes it, which asks an owner sending
    // in pieces for the next one.
    const auto take = [&](xcb_atom_t* type) -> Reply<xcb_get_property_reply_t> {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                       UINT32_MAX / 4), nullptr),
            std::free);
        if (reply)
            *type = reply->type;
        return reply;
    };
    xcb_atom_t type = XCB_ATOM_NONE;
    Reply<xcb_get_property_reply_t> first = take(&type);
    if (!first)
        return Result::Failed;
    if (type != incr) {
        const int length = xcb_get_property_value_length(first.get());
        if (length > maxBytes)
            return Result::TooLarge;
        bytes->append(static_cast<const char*>(xcb_get_property_value(first.get())), length);
        return Result::Ok;
    }
    // In pieces: each comes as a new value of the property; an empty one ends.
    xcb_flush(c);
    for (;;) {
        Reply<xcb_generic_event_t> changed = WaitFor(c, [window, property](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
        }, silentMs, cancel);
        if (!changed) {
            bytes->clear();
            return Result::Failed;
        }
        Reply<xcb_get_property_reply_t> piece = take(&type);
        xcb_flush(c);
        if (!piece) {
            bytes->clear();
            return Result::Failed;
        }
        // A notice for a piece already taken finds no property at all; the
        // end is an empty piece that has a type.
        if (type == XCB_ATOM_NONE)
            continue;
        const int length = xcb_get_property_value_length(piece.get());
        if (length == 0)
            return Result::Ok;
        if (bytes->size() + length > maxBytes) {
            bytes->clear();
            return Result::TooLarge;
        }
        bytes->append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    }
}
