// The thumbnail cache on real files in the test's own preferences folder.
#include "browser/thumbs/thumbcache.h"
#include "browser/fixtures/thumbfixtures.h"
#include "media/decode/badpictures.h"
#include "media/player/playerfixtures.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

using namespace VaroThumbCache;

// Runs the thumbnail cache against real files: the database and the Thumbnails folder under
// m_prefs, and source media under m_media. init() resets the cache before each test, so every test
// starts with an empty table and numbering from 0.
class TestThumbCache : public QObject {
    Q_OBJECT

    QString m_prefs;    // the "Varolune" folder
    QString m_media;    // pictures and movies to thumbnail
    // Collects the message of each Failure passed to the reporter set in initTestCase;
    // TakeMessages drains it.
    QStringList m_messages;

    QString DbFile() const { return m_prefs + QStringLiteral("/Thumbnail Cache.rsd"); }
    QString Media(const QString& name) const { return m_media + QLatin1Char('/') + name; }
    // Creates the parent folders first, because some names carry subfolders (the quoted-path rows
    // put the quote inside a folder name), then writes a real JPEG of w by h.
    QString Picture(const QString& name, int w = 400, int h = 300)
    {
        const QString path = Media(name);
        QDir().mkpath(QFileInfo(path).path());
        ThumbFixtures::WriteJpeg(path, w, h);
        return path;
    }

    // A side connection to read the table as the next start would.
    QList<QStringList> Rows()
    {
        QList<QStringList> rows;
        {
            // The connection gets its own name, so it never replaces the default connection the
            // cache may use. The open result is not checked: a failed open only yields no rows.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(DbFile());
            db.open();
            // Ordered by thid, so rows[0] is the first number handed out and last() is the
            // highest.
            QSqlQuery q(QStringLiteral("SELECT thid, pathkey, vstamp FROM Thumbs ORDER BY thid"), db);
            while (q.next())
                rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        }
        // Called only after the inner block has destroyed db and q; Qt warns, and may keep the
        // connection alive, if a named connection is removed while a QSqlDatabase or query still
        // uses it.
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return rows;
    }

    // The file must be opened before setFileTime can set its time. A QVERIFY failure here returns
    // only from this helper; the calling test still records the failure.
    void SetModified(const QString& path, const QDateTime& when)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // Pending events are processed first, so a report delivered through the event loop is counted.
    // std::exchange leaves m_messages empty, so the next call sees only newer reports.
    QStringList TakeMessages()
    {
        QCoreApplication::processEvents();
        return std::exchange(m_messages, {});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every report lands in m_messages until a test swaps the reporter, as
        // unwritableCacheFolderAsksToQuit does and then restores this one.
        SetReporter([this](const Failure& f) { m_messages << f.message; });
        m_prefs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Varolune");
        m_media = TestUtils::SandboxHome() + QStringLiteral("/media");
    }

    void init()
    {
        // Resetting must report nothing; otherwise a later TakeMessages check would fail on a
        // leftover from setup.
        ThumbFixtures::ResetSandboxCache(m_media);
        QVERIFY(TakeMessages().isEmpty());
    }

    void thumbSizeFollowsThe70PixelRule_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("thumb");
        // 1000×750 scales by 70/1000, giving a short side of 52.5, which is expected as 53. In
        // "small stays" neither side passes 70, so the size is kept. In "sliver" 1×1000 scales the
        // short side to 0.07, yet it is expected as 1, never 0.
        QTest::newRow("landscape") << QSize(1000, 750) << QSize(70, 53);
        QTest::newRow("portrait") << QSize(750, 1000) << QSize(53, 70);
        QTest::newRow("square") << QSize(2000, 2000) << QSize(70, 70);
        // 71×70 scales to 69.01 but is expected as 70, and 1103×500 expects a long side of 71.
        // These rows pin ThumbSize's own rounding, which is not plain rounding to the nearest
        // pixel.
        QTest::newRow("one over") << QSize(71, 70) << QSize(70, 70);
        QTest::newRow("small stays") << QSize(60, 40) << QSize(60, 40);
        QTest::newRow("tall") << QSize(70, 200) << QSize(25, 70);
        QTest::newRow("sliver") << QSize(1, 1000) << QSize(1, 70);
        QTest::newRow("double rounding") << QSize(1103, 500) << QSize(71, 32);
    }
    void thumbSizeFollowsThe70PixelRule()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, thumb);
        QCOMPARE(ThumbSize(source), thumb);
        const QString path = Picture(QStringLiteral("p.jpg"), source.width(), source.height());
        // The real decode path must give the same size that ThumbSize computes for the same
        // source.
        QCOMPARE(MakePicImage(path).size(), thumb);
    }

    void firstStartMakesTableFolderAndThumbnailZero()
    {
        // Both the database file and the folder already exist straight after the reset, before any
        // thumbnail is made.
        QVERIFY(QFileInfo::exists(DbFile()));
        QVERIFY(QFileInfo(m_prefs + QStringLiteral("/Thumbnails")).isDir());
        QVERIFY(Rows().isEmpty());
        const QString pic = Picture(QStringLiteral("a.jpg"));
        // A picture never made gives a null image from GetThumb; GetThumb does not create the
        // thumbnail.
        QVERIFY(GetThumb(pic, QStringLiteral("image")).isNull());
        const QImage made = CreateThumb(pic, QStringLiteral("image"), QStringLiteral("JPEG"));
        QCOMPARE(made.size(), QSize(70, 53));
        QCOMPARE(made.depth(), 32);
        // The first number is 0, and its file lives in folder th0.
        QVERIFY(QFileInfo::exists(m_prefs + QStringLiteral("/Thumbnails/th0/0.jpg")));
        const auto rows = Rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], QStringLiteral("0"));
        // The path key is stored as the full path exactly as given.
        QCOMPARE(rows[0][1], pic);
        QCOMPARE(GetThumb(pic, QStringLiteral("image")).size(), QSize(70, 53));
    }

    void hundredAndFirstGoesToTh1()
    {
        // This makes 101 thumbnails, numbered 0 to 100.
        for (int i = 0; i <= 100; ++i)
            QVERIFY(!CreateThumb(Picture(QStringLiteral("n%1.jpg").arg(i), 80, 60), QStringLiteral("image")).isNull());
        QVERIFY(QFileInfo::exists(m_prefs + QStringLiteral("/Thumbnails/th0/99.jpg")));
        // Folders hold 100 numbers each: 99 is still in th0 and 100 opens th1, so the folder is
        // the number divided by 100.
        QVERIFY(QFileInfo::exists(m_prefs + QStringLiteral("/Thumbnails/th1/100.jpg")));
        QCOMPARE(Rows().last()[0], QStringLiteral("100"));
    }

    void parallelMakersNeverShareANumber()
    {
        QStringList paths;
        for (int i = 0; i < 64; ++i)
            paths << Picture(QStringLiteral("par%1.jpg").arg(i), 300, 200);
        // All 64 CreateThumb calls run on pool threads at once; the checks below catch two makers
        // that read the same next free number.
        QtConcurrent::blockingMap(paths, [](const QString& p) { CreateThumb(p, QStringLiteral("image")); });
        const auto rows = Rows();
        QCOMPARE(rows.size(), 64);
        QSet<QString> ids, keys;
        for (const auto& r : rows) {
            ids.insert(r[0]);
            keys.insert(r[1]);
            // Each row's number must also have its JPEG on disk, not just a row.
            QVERIFY(QFileInfo::exists(ThumbFile(r[0].toInt())));
        }
        QCOMPARE(ids.size(), 64);
        QCOMPARE(keys.size(), 64);
    }

    void staleFileIsRemadeUnderItsOwnNumber()
    {
        const QString pic = Picture(QStringLiteral("s.jpg"), 400, 300);
        // Setting the time 100 s back makes sure the stored stamp differs from the change made
        // later.
        SetModified(pic, QDateTime::currentDateTime().addSecs(-100));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        const QString stamp = Rows()[0][2];
        // Unchanged: the stored picture comes back and nothing is rewritten.
        const QDateTime written = QFileInfo(ThumbFile(0)).lastModified();
        // The sleep is longer than one second, so a rewrite of the thumbnail would show a
        // different time even at whole-second resolution.
        QTest::qSleep(1100);
        QCOMPARE(GetThumb(pic, QStringLiteral("image")).size(), QSize(70, 53));
        QCOMPARE(QFileInfo(ThumbFile(0)).lastModified(), written);
        QCOMPARE(Rows()[0][2], stamp);
        // Changed: made again, same number, new stamp, still one row.
        ThumbFixtures::WriteJpeg(pic, 300, 400, Qt::green, Qt::green);
        SetModified(pic, QDateTime::currentDateTime());
        QCOMPARE(GetThumb(pic, QStringLiteral("image")).size(), QSize(53, 70));
        const auto rows = Rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], QStringLiteral("0"));
        // Stamps are compared as text here, so this check relies on their format sorting by time.
        QVERIFY(rows[0][2] > stamp);
        QCOMPARE(QImage(ThumbFile(0)).size(), QSize(53, 70));
    }

    void subSecondTimesCountAsCurrent()
    {
        const QString pic = Picture(QStringLiteral("ms.jpg"));
        // The time ends in 999 ms. A stamp kept at whole seconds would differ from the file's time
        // by under a second, and that must still count as current.
        SetModified(pic, QDateTime::fromMSecsSinceEpoch(1700000000999));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        const QDateTime written = QFileInfo(ThumbFile(0)).lastModified();
        QVERIFY(!GetThumb(pic, QStringLiteral("image")).isNull());
        // An unchanged thumbnail file time shows GetThumb did not remake the thumbnail.
        QCOMPARE(QFileInfo(ThumbFile(0)).lastModified(), written);
    }

    void pathsWithQuotesAreFound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("single quote") << QStringLiteral("Bob's Pictures/x.jpg");
        QTest::newRow("sql text") << QStringLiteral("a' OR '1'='1/y.jpg");
        QTest::newRow("double quote and semicolon") << QStringLiteral("q\";DROP TABLE Thumbs;--/z.jpg");
    }
    void pathsWithQuotesAreFound()
    {
        QFETCH(QString, name);
        // Another picture goes in first, so the quoted path gets row 1; a lookup that matched the
        // wrong path would find row 0 instead.
        const QString other = Picture(QStringLiteral("other.jpg"));
        QVERIFY(!CreateThumb(other, QStringLiteral("image")).isNull());
        const QString pic = Picture(name, 100, 50);
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        // 100×50 scales to 70×35.
        QCOMPARE(GetThumb(pic, QStringLiteral("image")).size(), QSize(70, 35));
        QCOMPARE(Rows().size(), 2);
        QCOMPARE(Rows()[1][1], pic);
    }

    void kindsWithoutThumbnailsStoreNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("audio") << QStringLiteral("audio");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("empty") << QString();
        // Only the exact kind "image" makes a picture thumbnail; a different case counts as
        // another kind.
        QTest::newRow("Image, other case") << QStringLiteral("Image");
    }
    void kindsWithoutThumbnailsStoreNothing()
    {
        QFETCH(QString, kind);
        QVERIFY(CreateThumb(Picture(QStringLiteral("k.jpg")), kind).isNull());
        // The media folder itself is also passed, which must likewise store nothing.
        QVERIFY(CreateThumb(m_media, kind).isNull());
        QVERIFY(Rows().isEmpty());
        QVERIFY(!QFileInfo::exists(ThumbFile(0)));
    }

    void videosGiveTheirFrameOrNothing()
    {
        const QString movie = Media(QStringLiteral("clip.avi"));
        // Skips when the fixture cannot encode a movie on this machine.
        if (!ThumbFixtures::WriteVideo(movie))
            QSKIP("no MPEG-4 encoder");
        QCOMPARE(CreateThumb(movie, QStringLiteral("video")).size(), QSize(70, 53));
        QCOMPARE(Rows().size(), 1);
        const QString broken = Media(QStringLiteral("broken.avi"));
        ThumbFixtures::WriteBytes(broken, "this is no movie at all");
        // A file of plain text and a path with no file must both give null.
        QVERIFY(CreateThumb(broken, QStringLiteral("video")).isNull());
        QVERIFY(CreateThumb(Media(QStringLiteral("gone.avi")), QStringLiteral("video")).isNull());
        QCOMPARE(Rows().size(), 1);
        // The failed attempts added no row and wrote no file under number 1.
        QVERIFY(!QFileInfo::exists(ThumbFile(1)));
    }

    // A cache an older make left: its thumbnail of a turned movie was made
    // sideways. The movie's is made again at the first open, under its own
    // number; the picture's is kept, and nothing is made again at the next.
    void olderMakesTurnedMovieIsMadeAgainOnce()
    {
        const QString movie = Media(QStringLiteral("phone.mp4"));
        // The movie is 160×90 and is marked as turned 90 degrees, so an upright frame is portrait.
        // A long side of 70 gives 90·70/160 = 39.375, which is expected as 40.
        if (!PlayerFixtures::WriteTurnedMp4(movie, 160, 90, 10, 90))
            QSKIP("no MPEG-4 encoder");
        const QString pic = Picture(QStringLiteral("still.jpg"));
        QCOMPARE(CreateThumb(movie, QStringLiteral("video")).size(), QSize(40, 70));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        // What the older make stored, and its file's version.
        ThumbFixtures::WriteJpeg(ThumbFile(0), 70, 40);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(DbFile());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 0")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        const QDateTime picWritten = QFileInfo(ThumbFile(1)).lastModified();
        // The sleep is longer than a second, so a rewrite shows in the file times compared below.
        QTest::qSleep(1100);
        OpenDB(DbFile());
        // The repair at opening reports nothing.
        QVERIFY(TakeMessages().isEmpty());
        QCOMPARE(GetThumb(movie, QStringLiteral("video")).size(), QSize(40, 70));
        QCOMPARE(QImage(ThumbFile(0)).size(), QSize(40, 70));
        QCOMPARE(GetThumb(pic, QStringLiteral("image")).size(), QSize(70, 53));
        // The picture's thumbnail, number 1, keeps its old file time: only movies are remade.
        QCOMPARE(QFileInfo(ThumbFile(1)).lastModified(), picWritten);
        QCOMPARE(Rows().size(), 2);
        const QDateTime movieWritten = QFileInfo(ThumbFile(0)).lastModified();
        QTest::qSleep(1100);
        // Opening a second time must not repair again, which the unchanged time of number 0 shows.
        OpenDB(DbFile());
        QCOMPARE(GetThumb(movie, QStringLiteral("video")).size(), QSize(40, 70));
        QCOMPARE(QFileInfo(ThumbFile(0)).lastModified(), movieWritten);
    }

    void badPicturesGiveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero-byte JPEG") << QStringLiteral("zero.jpg") << QByteArray();
        QTest::newRow("text named .jpg") << QStringLiteral("text.jpg") << QByteArray("hello, I am text\n");
        // The explicit length of 10 keeps the bytes exactly as written, with no terminating zero
        // added.
        QTest::newRow("truncated JPEG") << QStringLiteral("cut.jpg") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    }
    void badPicturesGiveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Media(name);
        QVERIFY(ThumbFixtures::WriteBytes(path, bytes));
        QVERIFY(CreateThumb(path, QStringLiteral("image")).isNull());
        QVERIFY(Rows().isEmpty());
    }

    // Files that hurt thumbnailing: a header that claims a huge picture over
    // a few KB of data (refused within a second and a few hundred MB), and
    // FIFOs named like pictures (refused at once, never waited on).
    void hostileFilesGiveNothingCheaply_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("baseline claiming 65000 x 65000")
            << QStringLiteral("liar.jpg") << BadPictures::HeaderLiar(65000, 65000, false, true);
        QTest::newRow("progressive claiming 20000 x 20000")
            << QStringLiteral("liar-p.jpg") << BadPictures::HeaderLiar(20000, 20000, true, true);
        QTest::newRow("progressive claiming 4000 x 4000")
            << QStringLiteral("liar-p4.jpg") << BadPictures::HeaderLiar(4000, 4000, true, false);
        // An empty byte array marks this row as a FIFO instead of a written file.
        QTest::newRow("FIFO") << QStringLiteral("pipe.jpg") << QByteArray();
    }
    void hostileFilesGiveNothingCheaply()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Media(name);
        if (bytes.isEmpty())
            QVERIFY(BadPictures::MakeFifo(path));
        else
            QVERIFY(ThumbFixtures::WriteBytes(path, bytes));
        // The guard runs on every exit from the test, including a QVERIFY that returns early, so
        // the FIFO is released.
        const auto release = qScopeGuard([&] { BadPictures::ReleaseFifo(path); });
        BadPictures::ResetPeak();
        // Memory is measured from here: the peak is reset and the resident size noted, so only
        // growth during the decode is counted.
        const double before = BadPictures::RssMb();
        QElapsedTimer t;
        t.start();
        // The decode runs on a pool thread, so a read that blocked on the FIFO would leave the
        // test thread free to time out after 10 s rather than hang.
        QFuture<QImage> made = QtConcurrent::run([path] { return CreateThumb(path, QStringLiteral("image")); });
        QVERIFY(QTest::qWaitFor([&] { return made.isFinished(); }, 10000));
        QVERIFY(made.result().isNull());
        // Both limits come from the comment above the _data function: under one second and under
        // 300 MB of peak growth.
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(BadPictures::PeakMb() - before < 300, qPrintable(QString::number(BadPictures::PeakMb() - before)));
        QVERIFY(Rows().isEmpty());
    }

    // Kinds Qt has no reader for here get their thumbnails too.
    void otherKindsGiveThumbnails_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("Photoshop") << "PSD" << "t.psd";
        QTest::newRow("PICT") << "PICT" << "t.pict";
        QTest::newRow("JPEG 2000") << "JP2" << "t.jp2";
        // This row's name says the Targa file has no footer.
        QTest::newRow("Targa without footer") << "TGA" << "t.tga";
    }
    void otherKindsGiveThumbnails()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = Media(name);
        QVERIFY(BadPictures::Convert(picture, format, path));
        const QImage thumb = CreateThumb(path, QStringLiteral("image"));
        QCOMPARE(thumb.size(), QSize(70, 53));
        // The centre pixel of the 70×53 thumbnail must still be mostly red; the bounds allow for
        // loss in conversion and scaling.
        QVERIFY(qRed(thumb.pixel(35, 26)) > 200 && qBlue(thumb.pixel(35, 26)) < 60);
    }

    void hugeOrTruncatedPngsGiveNothing_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("30000 by 30000") << 30000;
        QTest::newRow("truncated 500 by 500") << 500;
    }
    void hugeOrTruncatedPngsGiveNothing()
    {
        QFETCH(int, side);
        const QString path = Media(QStringLiteral("big.png"));
        // Only the header is written, whether it claims 30000 square or 500 square, so there is no
        // picture data for the decoder to read.
        QVERIFY(ThumbFixtures::WritePngHeaderOnly(path, side, side));
        QVERIFY(CreateThumb(path, QStringLiteral("image")).isNull());
        QVERIFY(Rows().isEmpty());
    }

    void exifOrientationStandsUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("top");     // colour of the top-left quarter (stored: red left, blue right)
        // The stored 400×200 picture is red on its left half and blue on its right. Orientation 6
        // turns it clockwise, bringing the left half to the top, so the top-left is red;
        // orientation 8 brings the right half up, so it is blue. In each case a long side of 70
        // gives 70×35 or 35×70.
        QTest::newRow("1 as stored") << 1 << QSize(70, 35) << qRgb(255, 0, 0);
        QTest::newRow("6 turned clockwise") << 6 << QSize(35, 70) << qRgb(255, 0, 0);
        QTest::newRow("8 turned anticlockwise") << 8 << QSize(35, 70) << qRgb(0, 0, 255);
        QTest::newRow("3 half turn") << 3 << QSize(70, 35) << qRgb(0, 0, 255);
    }
    void exifOrientationStandsUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QRgb, top);
        const QString path = Media(QStringLiteral("exif.jpg"));
        QVERIFY(ThumbFixtures::WriteJpegWithOrientation(path, 400, 200, orientation));
        const QImage pic = CreateThumb(path, QStringLiteral("image"));
        QCOMPARE(pic.size(), size);
        // The sample is taken at a quarter of each side, well inside one colour, and checked
        // within 60 per channel to allow for JPEG loss.
        const QColor seen = pic.pixelColor(pic.width() / 4, pic.height() / 4);
        const QColor want = QColor::fromRgb(top);
        QVERIFY2(qAbs(seen.red() - want.red()) < 60 && qAbs(seen.blue() - want.blue()) < 60,
                 qPrintable(seen.name()));
    }

    void emptyingMovesFolderToTrashAndRestartsNumbering()
    {
        for (int i = 0; i < 3; ++i)
            CreateThumb(Picture(QStringLiteral("e%1.jpg").arg(i)), QStringLiteral("image"));
        // The Trash files folder is taken under the generic data location.
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Trash/files");
        // Each round must empty the table and the folder and restart numbering at 0. In the second
        // round a folder from the first round is already in the Trash, so the new one must not
        // take its place.
        for (int round = 0; round < 2; ++round) {  // the second time the Trash already holds one
            EmptyCache();
            QVERIFY(Rows().isEmpty());
            QVERIFY(QDir(m_prefs + QStringLiteral("/Thumbnails")).isEmpty());
            QVERIFY(!CreateThumb(Picture(QStringLiteral("after.jpg")), QStringLiteral("image")).isNull());
            QCOMPARE(Rows()[0][0], QStringLiteral("0"));
            QVERIFY(QFileInfo::exists(ThumbFile(0)));
        }
        const QStringList trashed = QDir(trash).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Two emptyings leave two separate folders in the Trash, each with a name starting with
        // Thumbnails.
        QCOMPARE(trashed.size(), 2);
        for (const QString& t : trashed)
            QVERIFY2(t.startsWith(QStringLiteral("Thumbnails")), qPrintable(t));
    }

    // With no usable Trash the picture folder is not moved anywhere else
    // (the working folder included): it stays, the user is told, and the
    // emptied cache numbers from 0 again.
    void emptyingWithoutATrashKeepsTheFolderAndSaysSo()
    {
        CreateThumb(Picture(QStringLiteral("t.jpg")), QStringLiteral("image"));
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Trash");
        QDir(trash).removeRecursively();
        // A plain file where the Trash folder should be means no Trash folder can be used.
        QVERIFY(ThumbFixtures::WriteBytes(trash, "not a folder"));
        QTemporaryDir work;
        const QString was = QDir::currentPath();
        // The working folder is switched to an empty temporary one, so a move into the working
        // folder would show up in it. It is switched back right after EmptyCache, before any check
        // can return early.
        QDir::setCurrent(work.path());
        EmptyCache();
        QDir::setCurrent(was);
        // The blocking file is removed before the checks, so later tests find no file in the
        // Trash's place.
        QFile::remove(trash);
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("The thumbnail pictures could not be moved to the Trash.")});
        QVERIFY(Rows().isEmpty());
        QVERIFY(!CreateThumb(Picture(QStringLiteral("after.jpg")), QStringLiteral("image")).isNull());
        QCOMPARE(Rows()[0][0], QStringLiteral("0"));
    }

    // A cache file that is no database: the message once, then the file is
    // put aside and a fresh cache takes its place, so thumbnails are stored
    // again without further messages.
    void fileThatIsNoDatabaseIsPutAside()
    {
        // 4096 bytes of 'x' make a file that SQLite cannot read as a database.
        const QByteArray junk(4096, 'x');
        const QString file = m_prefs + QStringLiteral("/junk.rsd");
        QVERIFY(ThumbFixtures::WriteBytes(file, junk));
        OpenDB(file);
        const QStringList messages = TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Could not find or create Thumbs table: ")),
                 qPrintable(messages[0]));
        // The broken file is kept beside the new one, under the same name with .broken added, and
        // its bytes are unchanged.
        QFile aside(file + QStringLiteral(".broken"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), junk);
        const QString pic = Picture(QStringLiteral("b.jpg"));
        QVERIFY(!CreateThumb(pic, QStringLiteral("image")).isNull());
        QVERIFY(!GetThumb(pic, QStringLiteral("image")).isNull());
        // After the fresh cache takes the file's place, making and reading thumbnails adds no
        // messages.
        QVERIFY(TakeMessages().isEmpty());
    }

    void missingJpegIsRemadeWithoutASecondRow()
    {
        const QString a = Picture(QStringLiteral("m1.jpg"));
        const QString b = Picture(QStringLiteral("m2.jpg"));
        CreateThumb(a, QStringLiteral("image"));
        CreateThumb(b, QStringLiteral("image"));
        QVERIFY(QFile::remove(ThumbFile(0)));
        // With its JPEG gone, GetThumb gives null and does not remake the thumbnail.
        QVERIFY(GetThumb(a, QStringLiteral("image")).isNull());
        QVERIFY(!CreateThumb(a, QStringLiteral("image")).isNull());
        const auto rows = Rows();
        // CreateThumb reuses the existing row for the path, so there are still two rows and path a
        // keeps row 0.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][1], a);
        QVERIFY(QFileInfo::exists(ThumbFile(0)));
        QVERIFY(!GetThumb(a, QStringLiteral("image")).isNull());
        // The next new file still takes the next free number.
        CreateThumb(Picture(QStringLiteral("m3.jpg")), QStringLiteral("image"));
        // Numbering follows the rows, so the next new file takes 2 after 0 and 1.
        QCOMPARE(Rows().last()[0], QStringLiteral("2"));
    }

    void openingReportsAndRepairs()
    {
        // A file without the table: made silently, with the index.
        const QString bare = m_prefs + QStringLiteral("/bare.rsd");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
            db.setDatabaseName(bare);
            QVERIFY(db.open());
            // The file is a real database that only lacks the Thumbs table.
            QSqlQuery(QStringLiteral("CREATE TABLE Other(x)"), db);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
        OpenDB(bare);
        QVERIFY(TakeMessages().isEmpty());
        // OpenDB added the table without any message, and DBCheck then passes.
        QVERIFY(DBCheck());
        OpenDB(m_prefs + QStringLiteral("/missing.rsd"));
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("The thumbnail cache database could not be found.")});
        // Each of these failures gives exactly one message of its own.
        CreateDB(QString());
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("The thumbnail cache database file is Nil")});
        CreateDB(m_media + QStringLiteral("/no/such/dir/x.rsd"));
        QCOMPARE(TakeMessages(), QStringList{QStringLiteral("The thumbnail cache database could not be created")});
    }

    void refusedRowWritesNoJpegAndReportsOnce()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
            db.setDatabaseName(DbFile());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The trigger aborts every insert into Thumbs with its own error text, so each new row
            // is refused by the database.
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Thumbs "
                                          "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
        QVERIFY(CreateThumb(Picture(QStringLiteral("r1.jpg")), QStringLiteral("image")).isNull());
        QVERIFY(CreateThumb(Picture(QStringLiteral("r2.jpg")), QStringLiteral("image")).isNull());
        // No JPEG is left for a refused row.
        QVERIFY(!QFileInfo::exists(ThumbFile(0)));
        // The second refusal says nothing more: it is the same fault.
        const QStringList messages = TakeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Error adding new thumbnail to database: ")), qPrintable(messages[0]));
        // The message carries the SQLite error text after its fixed prefix.
        QVERIFY(messages[0].contains(QStringLiteral("disk says no")));
    }

    void unwritableCacheFolderAsksToQuit()
    {
        QDir(m_prefs).removeRecursively();
        // A plain file stands where the preferences folder should be, so the folder can neither be
        // made nor opened.
        QVERIFY(ThumbFixtures::WriteBytes(m_prefs, "a file where the folder should be"));
        Failure seen;
        // The whole Failure is captured here, not just its message, so its caution flag and
        // explanation can be checked.
        SetReporter([&](const Failure& f) { seen = f; });
        CheckCacheDir();
        // The usual reporter is restored before any check, because a failing QVERIFY returns at
        // once and would otherwise leave a reporter writing into the destroyed local seen.
        SetReporter([this](const Failure& f) { m_messages << f.message; });
        QVERIFY(seen.caution);
        QCOMPARE(seen.message, QStringLiteral("Varolune Preferences could not be opened or saved."));
        QCOMPARE(seen.explanation, QStringLiteral("Please check your user permissions and try running Varolune again."));
        // Removes the plain file, so the next init can make the folder again.
        QFile::remove(m_prefs);
    }
};

VARO_TEST_GUI_MAIN(TestThumbCache)
#include "test_thumbcache.moc"
