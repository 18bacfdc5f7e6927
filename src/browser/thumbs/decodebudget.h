#pragma once
// Memory for decoding pictures into thumbnails. A decode can take far more
// memory than its thumbnail: a progressive JPEG keeps every coefficient of the
// whole picture (about six bytes a pixel at full colour resolution), other
// formats are decoded whole. The thumbnail makers share one budget of bytes:
// a decode starts when its estimate fits beside those running, in the order
// its medium's decodes asked, and one may always start when none of its
// medium is running, so a picture larger than the whole budget is still
// made, alone on its medium.
//
// The order and that last rule are kept per medium (a disk, a share: see
// Platform::MediumOf) because a decode holds its memory while its medium
// keeps it waiting: photos half read from a share that stopped answering
// may hold nearly the whole budget for as long as it is silent, and never
// keep the local disk's thumbnails from being made. Memory then goes past
// the budget by at most one decode of each other medium.
//
// A video thumbnail's frames are charged by their real size: the thumbnail
// holds a small share for its pipeline, and its grab tops that up once the
// decoder tells the size of the frames it makes (VideoFrame's frame memory),
// before it makes any. A top-up waits only for memory or for the other
// top-ups, never behind the queue: the thumbnails holding shares are the
// ones whose grabs top up.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

class DecodeBudget {
public:
    explicit DecodeBudget(qint64 limit) : m_limit(limit) {}

    // The budget every thumbnail maker of the program draws on.
    static DecodeBudget& Shared();

    // The admission rule: nothing running, or the cost fits beside the rest.
    static bool Fits(qint64 inUse, int running, qint64 cost, qint64 limit);

    // Takes cost for a decode on `medium` when it is admitted now and no
    // decode of that medium waits before it.
    bool TryAcquire(qint64 cost, const QString& medium = QString());
    // Waits its turn, first come first served among its medium's decodes,
    // until cost is admitted. Returns false, holding nothing, once
    // `cancelled` is set and WakeAll was called.
    bool Acquire(qint64 cost, const std::atomic<bool>& cancelled, const QString& medium = QString());
    void Release(qint64 cost, const QString& medium = QString());
    // Makes every waiter look at its cancel flag again.
    void WakeAll();
    // A running decode's frames: waits until `bytes` more fit beside what
    // is held, or no other top-up runs; false, holding nothing, once `stop`
    // is set.
    bool TopUp(qint64 bytes, const std::atomic<bool>& stop);
    void EndTopUp(qint64 bytes);

    qint64 Limit() const { return m_limit; }
    qint64 InUse() const;
    int Running() const;
    int Waiting() const;

    // The bytes decoding `file` for its thumbnail is expected to hold at
    // once; kind is "image" or "video" (a video's pipeline alone: its frames
    // are topped up by the grab).
    static qint64 Estimate(const QString& file, const QString& kind);
    // The same for a JPEG from its first bytes (up to the first scan);
    // -1 when they hold no frame header.
    static qint64 EstimateJpeg(const QByteArray& head);

private:
    struct Waiter {
        qint64 cost = 0;
        QString medium;
    };
    bool AdmitsLocked(const Waiter* w) const;
    bool FitsLocked(qint64 cost, const QString& medium) const;
    void TakeLocked(qint64 cost, const QString& medium);

    const qint64 m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::list<Waiter*> m_queue;
    qint64 m_inUse = 0;
    int m_running = 0;
    QHash<QString, int> m_runningOn;  // by medium
    int m_toppedUp = 0;
};

// Gives the memory that decoding left behind back to the system: the
// allocator keeps freed blocks of every thread's heap for reuse, which after
// a pass over thousands of pictures is hundreds of megabytes held for nothing.
void ReleaseDecodeMemory();
// Once per program, before decoding: large blocks are given their own
// mappings, so each goes back to the system as soon as it is freed.
void PrepareDecodeMemory();
