#pragma once
// Memory for decoding pictures into thumbnails. A decode can take far more
// memory than its thumbnail: a progressive JPEG keeps every coefficient of the
// whole picture (about six bytes a pixel at full colour resolution), other
// formats are decoded whole. Every thumbnail maker of the program shares one
// budget of bytes: a decode starts when its estimate fits beside those
// running, in the order its medium's decodes asked.
//
// Beside the budget there is one overdraft, for the whole program: a decode
// that does not fit may run past the budget when no other decode does so and
// none of its medium's runs, and either nothing else runs (a picture larger
// than the whole budget is still made, alone) or a medium that holds a part
// of the budget is silent (a call on it waited about a second unanswered:
// Platform::MediumSilentMs). So media that answer share the budget as one
// medium does, and memory never goes past the budget by more than one
// decode, however many media (disks, shares: see Platform::MediumOf) are
// listed.
//
// The order is kept per medium because a decode holds its memory while its
// medium keeps it waiting, and a share that stopped answering keeps what its
// decodes took for as long as it is silent: that is the share's price, never
// another medium's thumbnails. A medium that runs the overdraft starts
// nothing beside it, so a silent one holds either the overdraft or a part of
// the budget, never both: the other media go on within what is left, one
// decode at a time through the overdraft when nothing else fits. A decode
// that waits looks again now and then, as a medium falls silent unheard.
//
// A video thumbnail's frames are charged by their real size: the thumbnail
// holds a small share for its pipeline, and its grab tops that up once the
// decoder tells the size of the frames it makes (VideoFrame's frame memory),
// before it makes any. A top-up waits only for memory or for the other
// top-ups, never behind the queue: the thumbnails holding shares are the
// ones whose grabs top up. Only one top-up at a time goes past the budget,
// a few frames of at most 480 pixels a side.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

class DecodeBudget {
public:
    // Whether a medium is silent; the program's asks the kernel
    // (Platform::MediumSilentMs), a test may say.
    using SilentMedium = std::function<bool(const QString& medium)>;
    explicit DecodeBudget(qint64 limit, SilentMedium silent = {});

    // The budget every thumbnail maker of the program draws on.
    static DecodeBudget& Shared();

    // Takes cost for a decode on `medium` when it is admitted now (within
    // the budget, or as the overdraft) and no decode of that medium waits
    // before it.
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
    // The bytes of the decode running past the budget; 0 when none does.
    qint64 Overdraft() const;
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
    enum class Admission { No, Within, Overdraft };
    bool HeldBySilentLocked() const;
    Admission AdmitsLocked(const Waiter* w) const;
    Admission AdmissionLocked(qint64 cost, const QString& medium) const;
    void TakeLocked(Admission how, qint64 cost, const QString& medium);

    const qint64 m_limit;
    const SilentMedium m_silent;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::list<Waiter*> m_queue;
    qint64 m_inUse = 0;  // the overdraft and top-ups included
    int m_running = 0;
    bool m_overdrawn = false;
    qint64 m_overdraft = 0;
    QString m_overdraftMedium;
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
