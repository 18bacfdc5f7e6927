#pragma once
#include <sys/types.h>
// The one owner of the thumbnail cache's database connection. It lives on a
// thread of its own; the functions of VaroThumbCache run every statement here,
// one after the other, which is what keeps the numbering of new thumbnails
// unique while thumbnails are made on many threads at once.
#include "browser/thumbs/thumbcache.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QSqlDatabase>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

class QThread;

class ThumbCacheOwner : public QObject {
    Q_OBJECT
public:
    // Replaced: the file was damaged; it was set aside and a fresh cache
    // took its place (the error says what SQLite found).
    enum class OpenResult { Ok, NotCreated, NotOpened, NoTable, Replaced };
    struct Stored {
        qint64 thid = -1;
        QString error;  // database error of a refused insertion
    };

    static ThumbCacheOwner* Instance();

    // Runs fn on the owner thread and waits for it.
    template <typename T>
    T Call(const std::function<T()>& fn);
    // How many times the GUI thread has waited in Call: the work that must
    // never stall the window (a search filling its list) is checked by it.
    static int GuiThreadWaits() { return s_guiWaits.load(); }

    OpenResult Open(const QString& file, bool create, QString* error);
    // Tests: runs on the owner's thread as each open begins (a slow disk).
    static void SetOpenHook(std::function<void()> hook);
    bool IsOpen() const { return m_db.isValid() && m_db.isOpen(); }
    bool HasTable();
    bool CreateTable(QString* error);
    std::optional<VaroThumbCache::Record> Lookup(const QString& path);
    QHash<QString, VaroThumbCache::Record> LookupMany(const QStringList& paths);
    bool UpdateStamp(qint64 thid, qint64 stamp);
    // Writes the JPEG under the path's own number (a new number for a new
    // path), then its row; a refused row removes the JPEG again.
    Stored Store(const QString& path, qint64 stamp, const QByteArray& jpeg);
    // Removes every row; the database's error when that failed.
    QString Empty();

    // A cache that SQLite found damaged during a statement is set aside and
    // replaced by a fresh one, once for each opened cache. Returns what SQLite said when that
    // happened since the last call, else an empty text.
    QString TakeReplacement();

private:
    ThumbCacheOwner() = default;
    void Shutdown();
    void Close();
    bool Connect(const QString& file);
    void Tune();
    // A cache of an older make: the thumbnails it made amiss are stale.
    void Upgrade();
    bool QuickCheck(QString* error);
    // Notes a failed statement; true when it found the file damaged.
    bool Failed(const QSqlQuery& q);
    // Open, and still the cache at its path. The configuration folder may
    // have been moved away while the program runs, and another program may
    // keep its own cache at the path now: that cache's numbers and pictures
    // are not this one's, so this cache then serves and stores nothing.
    bool Usable();
    void NoteFile();
    bool ReplaceDamaged();
    std::optional<VaroThumbCache::Record> Find(const QString& path, bool* failed);
    qint64 NextThid();

    static inline std::atomic<int> s_guiWaits{0};
    QThread* m_thread = nullptr;
    QSqlDatabase m_db;
    QString m_file;
    qint64 m_next = -1;     // next new number, read from the table once
    QString m_damage;       // SQLite's words for damage found by a statement
    QString m_replacement;  // ... and for a replacement not yet reported
    bool m_replaced = false;
    // The cache's file as opened, by device and inode (0: not known).
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

template <typename T>
T ThumbCacheOwner::Call(const std::function<T()>& fn)
{
    if (QThread::currentThread() == thread())
        return fn();
    if (const QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() == app->thread())
        ++s_guiWaits;
    T result{};
    QMetaObject::invokeMethod(this, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}
