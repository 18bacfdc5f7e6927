#include "browser/thumbs/thumbcacheowner.h"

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

namespace {
const QString kConnection = QStringLiteral("VaroThumbCache");
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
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
    QMetaObject::invokeMethod(this, [this] {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }, Qt::BlockingQueuedConnection);
    g_down = true;
    m_thread->quit();
    m_thread->wait();
}

ThumbCacheOwner::OpenResult ThumbCacheOwner::Open(const QString& file, bool create, QString* error)
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }
    m_next = -1;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    m_db.setDatabaseName(file);
    if (!m_db.open())
        return create ? OpenResult::NotCreated : OpenResult::NotOpened;
    QSqlQuery pragma(m_db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!create && HasTable()) {
        // Caches made before the index existed get it now.
        pragma.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ThumbsPathkey ON Thumbs(pathkey)"));
        return OpenResult::Ok;
    }
    return CreateTable(error) ? OpenResult::Ok : OpenResult::NoTable;
}

bool ThumbCacheOwner::HasTable()
{
    return IsOpen() && m_db.record(QStringLiteral("Thumbs")).count() > 0;
}

bool ThumbCacheOwner::CreateTable(QString* error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("CREATE TABLE Thumbs(thid INTEGER PRIMARY KEY, pathkey VARCHAR, vstamp TEXT)"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ThumbsPathkey ON Thumbs(pathkey)"));
    return true;
}

std::optional<VaroThumbCache::Record> ThumbCacheOwner::Lookup(const QString& path)
{
    if (!IsOpen())
        return std::nullopt;
    // The first row made for a path wins, should an older cache hold several.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT thid, vstamp FROM Thumbs WHERE pathkey = ? ORDER BY thid LIMIT 1"));
    q.addBindValue(path);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return VaroThumbCache::Record{q.value(0).toInt(), StampSecs(q.value(1).toString())};
}

QHash<QString, VaroThumbCache::Record> ThumbCacheOwner::LookupMany(const QStringList& paths)
{
    // A folder's paths go in a few statements of up to 400 bound values each,
    // not one statement a path.
    QHash<QString, VaroThumbCache::Record> found;
    if (!IsOpen())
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
        if (!q.exec())
            continue;
        // Descending, so the first row made for a path is the one kept.
        while (q.next())
            found.insert(q.value(0).toString(), {q.value(1).toInt(), StampSecs(q.value(2).toString())});
    }
    return found;
}

bool ThumbCacheOwner::UpdateStamp(int thid, qint64 stamp)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE Thumbs SET vstamp = ? WHERE thid = ?"));
    q.addBindValue(StampText(stamp));
    q.addBindValue(thid);
    return IsOpen() && q.exec();
}

int ThumbCacheOwner::NextThid()
{
    if (m_next < 0) {
        // The row count is how numbers were always handed out; the maximum guards
        // against a table whose numbers have gaps.
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(MAX(thid) + 1, 0) FROM Thumbs"));
        m_next = q.next() ? qMax(q.value(0).toInt(), q.value(1).toInt()) : 0;
    }
    return m_next;
}

ThumbCacheOwner::Stored ThumbCacheOwner::Store(const QString& path, qint64 stamp, const QByteArray& jpeg)
{
    if (!IsOpen())
        return {};
    const auto existing = Lookup(path);
    const int thid = existing ? existing->thid : NextThid();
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
        return {-1, q.lastError().text()};
    }
    ++m_next;
    return {thid, QString()};
}

void ThumbCacheOwner::Empty()
{
    if (!IsOpen())
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("DELETE FROM Thumbs"));
    m_next = 0;
}
