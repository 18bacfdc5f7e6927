#include "browser/thumbs/thumbcacheowner.h"

#include "app/varoformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace {
const QString kConnection = QStringLiteral("VaroThumbCache");
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The file's user version says what made its thumbnails. Before 1, a
// movie's was its first frame as stored, not turned as the movie says it
// is shown: a phone's upright movie kept a sideways thumbnail.
constexpr int kMadeBy = 1;
std::atomic<bool> g_down{false};

QString StampText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(kStampFormat);
}

// "yyyy-MM-dd HH:mm:ss" read by hand: a folder's lookups read thousands.
qint64 StampSecs(const QString& text)
{
    if (text.size() != 19)
        return 0;
    auto num = [&](int at, int len) { return QStringView(text).mid(at, len).toInt(); };
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2));
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

// A cache file needs no fsync; what matters is that a reader never sees half
// a JPEG, so it is written beside its place and renamed over it.
bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    const QString tmp = path + QStringLiteral(".part");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    if (!ok || std::rename(QFile::encodeName(tmp).constData(),
                           QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}
} // namespace

ThumbCacheOwner* ThumbCacheOwner::Instance()
{
    static ThumbCacheOwner* owner = [] {
        auto* o = new ThumbCacheOwner;
        o->m_thread = new QThread;
        o->m_thread->setObjectName(QStringLiteral("thumbcache"));
        o->moveToThread(o->m_thread);
        o->m_thread->start();
        qAddPostRoutine([] { Instance()->Shutdown(); });
        return o;
    }();
    return g_down ? nullptr : owner;
}

void ThumbCacheOwner::Shutdown()
{
    QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::BlockingQueuedConnection);
    g_down = true;
    m_thread->quit();
    m_thread->wait();
}

namespace {
// SQLite's primary result codes for a damaged file: SQLITE_CORRUPT and
// SQLITE_NOTADB (an extended code carries its primary one in the low byte).
bool IsDamage(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 11 || (code & 0xff) == 26);
}

const QString kDamaged = QStringLiteral("database disk image is malformed");

// The damaged file and the journal files beside it go aside together, so a
// fresh cache never replays an old write-ahead log.
bool SetAside(const QString& file)
{
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString part = file + QLatin1String(suffix);
        QFile::remove(file + QStringLiteral(".broken") + QLatin1String(suffix));
        if (QFileInfo::exists(part))
            QFile::rename(part, file + QStringLiteral(".broken") + QLatin1String(suffix));
    }
    const QString aside = file + QStringLiteral(".broken");
    QFile::remove(aside);
    return QFile::rename(file, aside);
}
} // namespace

void ThumbCacheOwner::Close()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

bool ThumbCacheOwner::Connect(const QString& file)
{
    Close();
    m_next = -1;
    m_damage.clear();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    m_db.setDatabaseName(file);
    return m_db.open();
}

// Only for a file found whole: a damaged one is set aside as it was found.
void ThumbCacheOwner::Tune()
{
    QSqlQuery pragma(m_db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// The first page alone can be whole while the rest is not; the quick check
// reads every page once.
bool ThumbCacheOwner::QuickCheck(QString* error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        *error = q.lastError().databaseText();
        return !IsDamage(q.lastError());
    }
    if (q.next() && q.value(0).toString() == QLatin1String("ok"))
        return true;
    *error = kDamaged;
    return false;
}

namespace {
std::function<void()> g_openHook;
}

void ThumbCacheOwner::SetOpenHook(std::function<void()> hook)
{
    QMetaObject::invokeMethod(Instance(), [hook = std::move(hook)] { g_openHook = hook; },
                              Qt::BlockingQueuedConnection);
}

ThumbCacheOwner::OpenResult ThumbCacheOwner::Open(const QString& file, bool create, QString* error)
{
    if (g_openHook)
        g_openHook();
    m_file = file;
    m_replaced = false;
    if (!Connect(file))
        return create ? OpenResult::NotCreated : OpenResult::NotOpened;
    QString damage;
    if (!create && HasTable()) {
        if (QuickCheck(&damage)) {
            // Caches made before the index existed get it now.
            QSqlQuery(m_db).exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ThumbsPathkey ON Thumbs(pathkey)"));
            Upgrade();
            Tune();
            NoteFile();
            return OpenResult::Ok;
        }
    } else {
        if (CreateTable(error)) {
            Tune();
            NoteFile();
            return OpenResult::Ok;
        }
        if (m_damage.isEmpty())
            return OpenResult::NoTable;
        damage = *error;
    }
    // Damaged: every statement of the run would fail on it. It is kept aside
    // for a look, and a fresh cache takes its place.
    Close();
    if (!SetAside(file) || !Connect(file) || !CreateTable(error))
        return OpenResult::NoTable;
    Tune();
    NoteFile();
    *error = damage;
    return OpenResult::Replaced;
}

void ThumbCacheOwner::NoteFile()
{
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(m_file).constData(), &st) == 0;
    m_dev = known ? st.st_dev : 0;
    m_ino = known ? st.st_ino : 0;
}

bool ThumbCacheOwner::Usable()
{
    if (!IsOpen())
        return false;
    if (m_ino == 0)
        return true;
    struct stat st {};
    return ::stat(QFile::encodeName(m_file).constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

bool ThumbCacheOwner::HasTable()
{
    return IsOpen() && m_db.record(QStringLiteral("Thumbs")).count() > 0;
}

bool ThumbCacheOwner::CreateTable(QString* error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("CREATE TABLE Thumbs(thid INTEGER PRIMARY KEY, pathkey VARCHAR, vstamp TEXT)"))) {
        Failed(q);
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ThumbsPathkey ON Thumbs(pathkey)"));
    q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kMadeBy));
    return true;
}

void ThumbCacheOwner::Upgrade()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next() || q.value(0).toInt() >= kMadeBy)
        return;
    // Movies' thumbnails are made again once, each under its own number, as
    // if their files had changed; pictures' stay as they are. The kind is
    // the listing's, by name.
    QList<qint64> movies;
    if (!q.exec(QStringLiteral("SELECT thid, pathkey FROM Thumbs")))
        return;
    while (q.next())
        if (VaroFormat::Classify(QFileInfo(q.value(1).toString()).fileName(), false, QString()).kind
            == QLatin1String("video"))
            movies << q.value(0).toLongLong();
    q.finish();
    m_db.transaction();
    QSqlQuery stale(m_db);
    stale.prepare(QStringLiteral("UPDATE Thumbs SET vstamp = ? WHERE thid = ?"));
    bool ok = true;
    for (const qint64 thid : std::as_const(movies)) {
        // Older than any file's time.
        stale.addBindValue(StampText(-1));
        stale.addBindValue(thid);
        ok = stale.exec() && ok;
    }
    ok = ok && stale.exec(QStringLiteral("PRAGMA user_version = %1").arg(kMadeBy));
    if (ok)
        m_db.commit();
    else
        m_db.rollback();
}

bool ThumbCacheOwner::Failed(const QSqlQuery& q)
{
    if (!IsDamage(q.lastError()))
        return false;
    if (m_damage.isEmpty())
        m_damage = q.lastError().databaseText();
    return true;
}

bool ThumbCacheOwner::ReplaceDamaged()
{
    if (m_damage.isEmpty() || m_replaced || m_file.isEmpty())
        return false;
    m_replaced = true;
    const QString damage = m_damage;
    Close();
    QString error;
    if (!SetAside(m_file) || !Connect(m_file) || !CreateTable(&error))
        return false;
    Tune();
    NoteFile();
    m_replacement = damage;
    return true;
}

QString ThumbCacheOwner::TakeReplacement()
{
    ReplaceDamaged();
    return std::exchange(m_replacement, QString());
}

std::optional<VaroThumbCache::Record> ThumbCacheOwner::Find(const QString& path, bool* failed)
{
    *failed = false;
    if (!Usable())
        return std::nullopt;
    // The first row made for a path wins, should an older cache hold several.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT thid, vstamp FROM Thumbs WHERE pathkey = ? ORDER BY thid LIMIT 1"));
    q.addBindValue(path);
    if (!q.exec()) {
        Failed(q);
        *failed = true;
        return std::nullopt;
    }
    if (!q.next()) {
        *failed = Failed(q);
        return std::nullopt;
    }
    return VaroThumbCache::Record{q.value(0).toLongLong(), StampSecs(q.value(1).toString())};
}

std::optional<VaroThumbCache::Record> ThumbCacheOwner::Lookup(const QString& path)
{
    bool failed = false;
    return Find(path, &failed);
}

QHash<QString, VaroThumbCache::Record> ThumbCacheOwner::LookupMany(const QStringList& paths)
{
    // A folder's paths go in a few statements of up to 400 bound values each,
    // not one statement a path.
    QHash<QString, VaroThumbCache::Record> found;
    if (!Usable())
        return found;
    constexpr int kChunk = 400;
    for (int from = 0; from < paths.size(); from += kChunk) {
        const int n = qMin(kChunk, int(paths.size()) - from);
        QString sql = QStringLiteral("SELECT pathkey, thid, vstamp FROM Thumbs WHERE pathkey IN (?");
        sql += QStringLiteral(",?").repeated(n - 1);
        sql += QStringLiteral(") ORDER BY thid DESC");
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (int k = 0; k < n; ++k)
            q.bindValue(k, paths[from + k]);
        if (!q.exec()) {
            Failed(q);
            continue;
        }
        // Descending, so the first row made for a path is the one kept.
        while (q.next())
            found.insert(q.value(0).toString(), {q.value(1).toLongLong(), StampSecs(q.value(2).toString())});
        Failed(q);
    }
    return found;
}

bool ThumbCacheOwner::UpdateStamp(qint64 thid, qint64 stamp)
{
    if (!Usable())
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE Thumbs SET vstamp = ? WHERE thid = ?"));
    q.addBindValue(StampText(stamp));
    q.addBindValue(thid);
    if (q.exec())
        return true;
    Failed(q);
    return false;
}

// -1 when the table cannot be read: a guessed number could be another
// file's, whose picture would then be overwritten.
qint64 ThumbCacheOwner::NextThid()
{
    if (m_next >= 0)
        return m_next;
    // The row count is how numbers were always handed out; the maximum guards
    // against a table whose numbers have gaps.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*), MAX(thid) FROM Thumbs")) || !q.next()) {
        Failed(q);
        return -1;
    }
    const qint64 count = q.value(0).toLongLong();
    const QVariant top = q.value(1);
    if (top.isNull()) {
        m_next = 0;
    } else if (top.toLongLong() < std::numeric_limits<qint64>::max()) {
        m_next = qMax(count, top.toLongLong() + 1);
    } else {
        // The highest number is taken: the lowest free one above 0 serves.
        QSqlQuery gap(m_db);
        if (!gap.exec(QStringLiteral("SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM Thumbs WHERE thid = 0) "
                                     "UNION ALL SELECT MIN(t.thid + 1) FROM Thumbs t WHERE t.thid >= 0 "
                                     "AND t.thid < 9223372036854775807 AND NOT EXISTS "
                                     "(SELECT 1 FROM Thumbs u WHERE u.thid = t.thid + 1)"))
            || !gap.next() || gap.value(0).isNull()) {
            Failed(gap);
            return -1;
        }
        return gap.value(0).toLongLong();  // looked up again for the next one
    }
    return m_next;
}

ThumbCacheOwner::Stored ThumbCacheOwner::Store(const QString& path, qint64 stamp, const QByteArray& jpeg)
{
    if (!Usable())
        return {};
    bool failed = false;
    const auto existing = Find(path, &failed);
    const qint64 thid = existing ? existing->thid : failed ? -1 : NextThid();
    if (thid < 0) {
        if (ReplaceDamaged())
            return Store(path, stamp, jpeg);
        return {-1, m_db.lastError().text()};
    }
    const QString file = VaroThumbCache::ThumbFile(thid);
    if (!QDir().mkpath(QFileInfo(file).path()) || !WriteWhole(file, jpeg))
        return {};
    if (existing)
        return {UpdateStamp(thid, stamp) ? thid : -1, QString()};
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO Thumbs (thid, pathkey, vstamp) VALUES (?, ?, ?)"));
    q.addBindValue(thid);
    q.addBindValue(path);
    q.addBindValue(StampText(stamp));
    if (!q.exec()) {
        QFile::remove(file);
        // The fresh cache that replaces a damaged one takes the thumbnail.
        if (Failed(q) && ReplaceDamaged())
            return Store(path, stamp, jpeg);
        return {-1, q.lastError().text()};
    }
    if (m_next == thid)
        ++m_next;
    return {thid, QString()};
}

QString ThumbCacheOwner::Empty()
{
    if (!Usable())
        return QString();
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("DELETE FROM Thumbs"))) {
        m_next = 0;
        return QString();
    }
    // A damaged cache is cleared by putting it aside.
    if (Failed(q) && ReplaceDamaged())
        return QString();
    return q.lastError().text();
}
