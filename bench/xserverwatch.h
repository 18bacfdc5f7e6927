#pragma once
// How long the X server itself keeps a client waiting: a connection of its
// own asks for a round trip every few milliseconds on a thread of its own and
// keeps the longest. While another program makes the server busy, no client
// can paint or get input, so a stall of the window's thread is only this
// program's doing where it exceeds this figure.
#include <QElapsedTimer>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

class XServerWatch {
public:
    XServerWatch()
    {
        m_thread = std::thread([this] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            while (!m_stop.load() && !xcb_connection_has_error(c)) {
                QElapsedTimer t;
                t.start();
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                const qint64 ms = t.elapsed();
                if (ms > m_max.load())
                    m_max.store(ms);
                usleep(3000);
            }
            xcb_disconnect(c);
        });
    }
    ~XServerWatch() { Stop(); }

    // Ends the watch and gives the longest round trip.
    qint64 Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_max.load();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_max{0};
    std::thread m_thread;
};
