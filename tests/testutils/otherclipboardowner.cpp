/*
 * Acts as a second X client that owns CLIPBOARD. The constructor starts Run on its own thread and
 * blocks until Run has tried to take the selection, so Owns is settled once construction ends. Run
 * answers each selection request: the list of types, the bytes whole, or the bytes in INCR pieces
 * sent each time the requestor deletes the last one. Any other target is refused. Requests for the
 * type list are counted and, while held, queued until Answer clears the hold. The destructor sets
 * m_stop, which the loop sees within one 20 ms poll.
 */
#include "otherclipboardowner.h"

#include <QMutexLocker>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// XCB allocates the reply with malloc, so std::free releases it. XCB_ATOM_NONE comes back when the
// server gave no reply.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Copies time, selection and target from the request so the requestor can match the answer. A
// property of XCB_ATOM_NONE tells it the request was refused.
void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

// A transfer in pieces under way: the next piece goes when the requestor
// deleted the last one.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    int offset;
};

} // namespace

OtherClipboardOwner::OtherClipboardOwner(const QByteArray& type, const QByteArray& bytes, int piece,
                                         const QList<QByteArray>& listedBefore)
    : m_type(type), m_listedBefore(listedBefore), m_bytes(bytes), m_piece(piece)
{
    m_thread = std::thread([this] { Run(); });
    // Waiting here means the selection has already been taken, or the attempt has failed, before
    // the test goes on.
    QMutexLocker hold(&m_lock);
    while (!m_started)
        m_ready.wait(&m_lock);
}

OtherClipboardOwner::~OtherClipboardOwner()
{
    m_stop.store(true);
    m_thread.join();
}

void OtherClipboardOwner::Run()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto started = [this] {
        QMutexLocker hold(&m_lock);
        m_started = true;
        m_ready.wakeAll();
    };
    // started() still runs on a failed connection, so the constructor never waits forever. Owns
    // then stays false.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        started();
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t incr = Atom(c, "INCR");
    const xcb_atom_t type = Atom(c, m_type.constData());
    std::vector<xcb_atom_t> offered{targets};
    for (const QByteArray& before : m_listedBefore)
        offered.push_back(Atom(c, before.constData()));
    offered.push_back(type);
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // xcb_set_selection_owner has no reply, so ownership is confirmed by asking who owns the
    // selection now.
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr), std::free);
    m_owns.store(owner && owner->owner == window);
    started();

    std::deque<xcb_selection_request_event_t> held;
    std::vector<Transfer> transfers;
    const auto answer = [&](const xcb_selection_request_event_t& request) {
        // A requestor that names no property gets its answer under the target's name.
        const xcb_atom_t property = request.property ? request.property : request.target;
        if (request.target == targets) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(offered.size()), offered.data());
            Notify(c, request, property);
        } else if (request.target == type && m_bytes.size() <= m_piece) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                uint32_t(m_bytes.size()), m_bytes.constData());
            Notify(c, request, property);
        } else if (request.target == type) {
            // Selecting property changes on the requestor's window lets this connection hear each
            // deletion. The INCR property holds the total size.
            const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
            xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, events);
            const uint32_t size = uint32_t(m_bytes.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
            Notify(c, request, property);
            transfers.push_back({request.requestor, property, type, 0});
        } else {
            Notify(c, request, XCB_ATOM_NONE);
        }
        xcb_flush(c);
    };
    while (!m_stop.load()) {
        // Queued type-list requests are answered in arrival order once the hold clears. This check
        // runs each loop round, so at most one poll later.
        if (!m_holding.load()) {
            while (!held.empty()) {
                answer(held.front());
                held.pop_front();
            }
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks events sent with SendEvent. Masking it off handles those events
            // the same way.
            const int kind = event->response_type & 0x7f;
            if (kind == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (request.target == targets) {
                    // Counted whether or not it is held, so TypeRequests also shows requests made
                    // during a hold.
                    ++m_typeRequests;
                    if (m_holding.load())
                        held.push_back(request);
                    else
                        answer(request);
                } else {
                    answer(request);
                }
            } else if (kind == XCB_SELECTION_CLEAR) {
                m_owns.store(false);
            } else if (kind == XCB_PROPERTY_NOTIFY) {
                const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
                for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                    if (it->requestor != changed->window || it->property != changed->atom
                        || changed->state != XCB_PROPERTY_DELETE)
                        continue;
                    // With 600 bytes and a piece of 256, the successive deletions send 256, 256,
                    // 88 and then 0 bytes. The offset goes 0, 256, 512, 600, and the empty piece
                    // removes the transfer.
                    const int length = qMin(m_piece, int(m_bytes.size()) - it->offset);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                                        uint32_t(length), m_bytes.constData() + it->offset);
                    it->offset += length;
                    // The empty piece after the last ends the transfer.
                    if (length == 0)
                        transfers.erase(it);
                    xcb_flush(c);
                    // Leaving the loop here also keeps the iterator from being used after erase.
                    break;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            break;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // Waiting at most 20 ms keeps m_stop and m_holding checked often even when no events come.
        poll(&fd, 1, 20);
    }
    xcb_disconnect(c);
}
