#pragma once
// Another program on the private X server's clipboard: a connection and a
// window of its own, answering on a thread of its own, so a test can hold
// its answers back and see who waits for them.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <thread>

class OtherClipboardOwner {
public:
    // Takes the CLIPBOARD selection, offering `bytes` as `type` (and the
    // list of its types). The bytes go in one property, or in pieces of
    // `piece` bytes when they are larger. `listedBefore` are types listed
    // ahead of it, whose bytes never come (a request for one is refused).
    OtherClipboardOwner(const QByteArray& type, const QByteArray& bytes, int piece = 256 * 1024,
                        const QList<QByteArray>& listedBefore = {});
    ~OtherClipboardOwner();

    bool Owns() const { return m_owns.load(); }

    // Holds the answer to the list of types back until Answer().
    void HoldTypes() { m_holding.store(true); }
    void Answer() { m_holding.store(false); }
    // How many requests for the list of types came.
    int TypeRequests() const { return m_typeRequests.load(); }

private:
    void Run();

    QByteArray m_type;
    QList<QByteArray> m_listedBefore;
    QByteArray m_bytes;
    int m_piece;
    std::atomic<bool> m_owns{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_typeRequests{0};
    QMutex m_lock;
    QWaitCondition m_ready;
    bool m_started = false;
    std::thread m_thread;
};
