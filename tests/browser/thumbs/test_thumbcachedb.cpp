// The thumbnail cache's database as the disk leaves it: damaged files, a
// clear that fails, and thumbnail numbers past 32 bits.
#include "browser/thumbs/thumbcache.h"
#include "browser/fixtures/thumbfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

using namespace VaroThumbCache;

namespace {
// Runs statements on a connection of the test's own, as another program would.
bool Side(const QString& file, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (ok && !q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return ok;
}

QStringList Thids(const QString& file)
{
    QStringList thids;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(QStringLiteral("SELECT thid FROM Thumbs ORDER BY thid"), db);
        while (q.next())
            thids << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return thids;
}

using TestUtils::ReadAll;

// Everything after the first page (of 4096 bytes) is overwritten, so the
// file still starts as a database and names its table.
void DamageAfterFirstPage(const QString& file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QVERIFY(size > 4 * 4096);
    QVERIFY(f.seek(4096));
    QVERIFY(f.write(QByteArray(size - 4096, '\xA5')) == size - 4096);
}
} // namespace

class TestThumbCacheDb : public QObject {
    Q_OBJECT

    QString m_prefs;
    QString m_media;
    QStringList m_messages;

    QString DbFile() const { return m_prefs + QStringLiteral("/Thumbnail Cache.rsd"); }
    QString Picture(const QString& name, int w = 400, int h = 300)
    {
        const QString path = m_media + QLatin1Char('/') + name;
        ThumbFixtures::WriteJpeg(path, w, h);
        return path;
    }
    QStringList TakeMessages()
    {
        QCoreApplication::processEvents();
        return std::exchange(m_messages, {});
    }

    // A cache of a few hundred rows, written by an earlier run and closed.
    QString FilledCache(const QString& name)
    {
        const QString file = m_prefs + QLatin1Char('/') + name;
        QStringList statements{QStringLiteral("CREATE TABLE Thumbs(thid INTEGER PRIMARY KEY, pathkey VARCHAR, vstamp TEXT)"),
                               QStringLiteral("CREATE INDEX ThumbsPathkey ON Thumbs(pathkey)")};
        for (int i = 0; i < 300; ++i)
            statements << QStringLiteral("INSERT INTO Thumbs VALUES (%1, '%2/%3.jpg', '2020-01-01 00:00:00')")
                              .arg(i).arg(QString(120, QLatin1Char('p'))).arg(i);
        if (!Side(file, statements))
            return QString();
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetReporter([this](const Failure& f) { m_messages << f.message + QLatin1Char('|') + f.explanation; });
        m_prefs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Varolune");
        m_media = TestUtils::SandboxHome() + QStringLiteral("/media");
    }

    void init()
    {
        ThumbFixtures::ResetSandboxCache(m_media);
        QVERIFY(TakeMessages().isEmpty());
    }

    // A cache whose pages after the first are damaged opens with one
    // message; it lies aside as ".broken", a fresh cache takes thumbnails
    // from then on, and the next start opens that one without a word.
    void damagedCacheIsSetAsideAtOpening()
    {
        const QString file = FilledCache(QStringLiteral("damaged.rsd"));
        QVERIFY(!file.isEmpty());
        DamageAfterFirstPage(file);
        const QByteArray damaged = ReadAll(file);
        OpenDB(file);
        const QStringList messages = TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Could not find or create Thumbs table: ")),
                 qPrintable(messages[0]));
        QCOMPARE(ReadAll(file + QStringLiteral(".broken")), damaged);

        const QString pic = Picture(QStringLiteral("a.jpg"));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        QVERIFY(!GetThumb(pic, QStringLiteral("image")).isNull());
        QCOMPARE(Thids(file), QStringList{"0"});
        OpenDB(file);
        QVERIFY(!GetThumb(pic, QStringLiteral("image")).isNull());
        QVERIFY(TakeMessages().isEmpty());
    }

    // Damage that shows only once the run is under way: the statement that
    // meets it sets the cache aside, once, and the thumbnail it was storing
    // goes into the fresh cache.
    void damageMetByAStatementIsSetAsideOnce()
    {
        const QString file = FilledCache(QStringLiteral("later.rsd"));
        QVERIFY(!file.isEmpty());
        OpenDB(file);
        QVERIFY(TakeMessages().isEmpty());
        DamageAfterFirstPage(file);
        // Another writer makes the open connection read the file again.
        QVERIFY(Side(file, {QStringLiteral("CREATE TABLE Poke(x)")}));
        const QString a = Picture(QStringLiteral("a.jpg"));
        const QString b = Picture(QStringLiteral("b.jpg"));
        QVERIFY(!CreateThumb(a, QStringLiteral("image")).isNull());
        QVERIFY(!CreateThumb(b, QStringLiteral("image")).isNull());
        const QStringList messages = TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("malformed")), qPrintable(messages[0]));
        QVERIFY(QFileInfo::exists(file + QStringLiteral(".broken")));
        QCOMPARE(Thids(file), (QStringList{"0", "1"}));
        QVERIFY(!GetThumb(a, QStringLiteral("image")).isNull());
    }

    // Clear Thumbnail Cache that the database refuses says so, and the rows
    // keep their pictures.
    void refusedClearIsReported()
    {
        const QString pic = Picture(QStringLiteral("kept.jpg"));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        QVERIFY(Side(DbFile(), {QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Thumbs "
                                               "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")}));
        EmptyCache();
        const QStringList messages = TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("The thumbnail cache could not be cleared.|")),
                 qPrintable(messages[0]));
        QVERIFY(messages[0].contains(QStringLiteral("disk says no")));
        QVERIFY(!GetThumb(pic, QStringLiteral("image")).isNull());
    }

    // Numbers beyond 32 bits are read and counted on as they are: the next
    // thumbnail gets a number of its own, and no other file's picture is
    // overwritten.
    void numbersPast32Bits_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("next");
        QTest::newRow("the largest 32-bit number") << QStringList{"2147483647"} << "2147483648";
        QTest::newRow("past 32 bits") << QStringList{"5", "4294967296"} << "4294967297";
        QTest::newRow("the largest number there is")
            << QStringList{"0", "9223372036854775807"} << "1";
    }
    void numbersPast32Bits()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, next);
        // Each taken number belongs to a small picture with its thumbnail.
        QStringList owners;
        QStringList statements;
        for (const QString& thid : taken) {
            const QString owner = Picture(QStringLiteral("small%1.jpg").arg(thid), 30, 20);
            owners << owner;
            QVERIFY(CreateThumb(owner, QStringLiteral("image")).size() == QSize(30, 20));
            statements << QStringLiteral("UPDATE Thumbs SET thid = %1 WHERE pathkey = '%2'").arg(thid, owner);
        }
        // The pictures move to the numbers the rows now carry.
        const QStringList made = Thids(DbFile());
        QVERIFY(Side(DbFile(), statements));
        for (int i = 0; i < taken.size(); ++i) {
            const qint64 thid = taken[i].toLongLong();
            QDir().mkpath(QFileInfo(ThumbFile(thid)).path());
            if (made[i] != taken[i])
                QVERIFY(QFile::rename(ThumbFile(made[i].toLongLong()), ThumbFile(thid)));
        }
        OpenDB(DbFile());

        const QString big = Picture(QStringLiteral("big.jpg"));
        QCOMPARE(CreateThumb(big, QStringLiteral("image")).size(), QSize(70, 53));
        QVERIFY(TakeMessages().isEmpty());
        QVERIFY(Thids(DbFile()).contains(next));
        const QHash<QString, Record> found = LookupMany(owners + QStringList{big});
        QCOMPARE(found.value(big).thid, next.toLongLong());
        QVERIFY(QFileInfo::exists(ThumbFile(next.toLongLong())));
        for (int i = 0; i < taken.size(); ++i) {
            QCOMPARE(found.value(owners[i]).thid, taken[i].toLongLong());
            QCOMPARE(GetThumb(owners[i], QStringLiteral("image")).size(), QSize(30, 20));
        }
        QCOMPARE(GetThumb(big, QStringLiteral("image")).size(), QSize(70, 53));
    }
};

VARO_TEST_GUI_MAIN(TestThumbCacheDb)
#include "test_thumbcachedb.moc"
