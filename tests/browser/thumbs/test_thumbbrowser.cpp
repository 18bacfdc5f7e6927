// The thumbnail list: its rows, its second pass and what it paints.
#include "app/varoglobals.h"
#include "browser/commands/listrows.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcachealerts.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "browser/thumbs/thumbdelegate.h"
#include "browser/thumbs/thumbmaker.h"
#include "browser/thumbs/thumbpictures.h"
#include "platform/filerefs.h"
#include "platform/largeblocks.h"
#include "media/player/videoframe.h"
#include "testutils/alertrecorder.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "browser/fixtures/thumbfixtures.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <ctime>
#include <thread>
#include <vector>

namespace {
// Builds a premultiplied ARGB image of the given size, filled with one colour. The tests use it
// both as a row picture and as a source for resizing.
QImage Solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The box of pixels of colour c inside r of img.
QRect Find(const QImage& img, const QRect& r, QColor c)
{
    // Starts null. QRect's |= with a null rect gives the other rect, so the first match sets the
    // box and later matches widen it. If no pixel matches, the null rect is returned. Colours are
    // compared exactly, so a shot must be converted to RGB32 before this is called on it.
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c)
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

// Qt Test suite for ThumbBrowser and its helpers: model consistency, the Open signal, the cells of
// each kind of row, the asynchronous second pass, stalled network shares, sizing and painting,
// file icons and cache alerts. Each slot builds its own list. VaroGlobals::varothumbs selects
// large (1) or small (0) thumbnails and is reset before every test.
class TestThumbBrowser : public QObject {
    Q_OBJECT

    QString m_media;

    // Writes a fresh 300 by 200 JPEG into the sandbox media folder and returns its full path. The
    // expected thumbnail sizes below follow from that size.
    QString Picture(const QString& name)
    {
        const QString p = m_media + QLatin1Char('/') + name;
        ThumbFixtures::WriteJpeg(p, 300, 200);
        return p;
    }
    // Builds a row with only a picture and a name cell set. AddRows can then take it directly,
    // with no file or worker involved.
    static ThumbRow PictureRow(const QImage& pic, const QString& name)
    {
        ThumbRow r;
        r.picture = pic;
        r.cells[ThumbModel::NameCol] = name;
        return r;
    }

private Q_SLOTS:
    // The sandbox cache must exist before any list is built, because listing a picture consults
    // the cache. Every picture the tests write goes under this media folder.
    void initTestCase()
    {
        ThumbFixtures::CreateSandboxCache();
        m_media = TestUtils::SandboxHome() + QStringLiteral("/media");
        QDir().mkpath(m_media);
    }

    // Several data-driven tests switch to small thumbnails. Resetting to large here keeps each
    // test's expected sizes independent of the order the tests run in.
    void init() { VaroGlobals::varothumbs = 1; }

    // With QtTest reporting, the tester fails this test on any inconsistent model signal while
    // folder, category and picture rows are added, the category row is edited and the list is
    // cleared.
    void modelStaysConsistent()
    {
        ThumbBrowser list;
        QAbstractItemModelTester tester(list.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        list.AddFaveCat(QStringLiteral("Trips"), QStringLiteral("favorites/cat[1]"));
        list.AddRows({PictureRow(Solid(8, 8, Qt::red), QStringLiteral("x"))}, {QString()});
        // Row 1 is the category added above. Updating it with an empty reference must leave the
        // count at three rather than insert or drop a row.
        list.selectRow(1);
        list.UpdateFavorite(QString(), QStringLiteral("Gone"), QStringLiteral("image"), QStringLiteral("JPEG"),
                            QStringLiteral("."), QStringLiteral("today"));
        QCOMPARE(list.RowCount(), 3);
        list.DeleteAllRows();
        QCOMPARE(list.RowCount(), 0);
    }

    // Open fires once: when the owner opens the list, or else on its first show.
    void openFiresOnce_data()
    {
        // The data rows cover Event_Open being called before the first show, and no call at all.
        QTest::addColumn<bool>("openedByOwner");
        QTest::newRow("opened by its owner") << true;
        QTest::newRow("opened on first show") << false;
    }
    void openFiresOnce()
    {
        QFETCH(bool, openedByOwner);
        ThumbBrowser list;
        // In both cases the second show after hide must not fire Open again.
        QSignalSpy open(&list, &ThumbBrowser::Open);
        if (openedByOwner)
            list.Event_Open();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.hide();
        list.show();
        QCOMPARE(open.size(), 1);
    }

    // Columns as read here: 1 name, 2 file reference, 3 kind, 4 format, 5 node path, 6 notes, 7
    // date.
    void rowsCarryTheirColumns()
    {
        ThumbBrowser list;
        const QString pic = Picture(QStringLiteral("cols.jpg"));
        list.AddThumbnail(pic, QStringLiteral("image"), QStringLiteral("JPEG"));
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        list.AddFaveCat(QStringLiteral("Trips"), QStringLiteral("favorites/cat[2]"));
        list.AddFavorite(Platform::FileRefText(m_media + QStringLiteral("/deleted.jpg")), QStringLiteral("Old"),
                         QStringLiteral("image"), QStringLiteral("JPEG"), QStringLiteral("favorites/cat[1]/file[1]"),
                         QStringLiteral("."), QStringLiteral("2024-01-01"));
        const ThumbModel* m = list.Model();
        QCOMPARE(list.Cell(0, 1), QStringLiteral("cols.jpg"));
        QCOMPARE(list.Cell(0, 2), Platform::FileRefText(pic));
        QCOMPARE(list.Cell(0, 3), QStringLiteral("image"));
        QCOMPARE(list.Cell(0, 4), QStringLiteral("JPEG"));
        // A picture not yet in the cache starts as Pending, with a 64 by 64 placeholder. It also
        // sets PrevsNeeded so that the owner knows a second pass is wanted.
        QCOMPARE(m->Row(0).state, int(ThumbRow::Pending));
        QVERIFY(list.PrevsNeeded);
        QCOMPARE(m->Picture(0).size(), QSize(64, 64));
        // A folder has no thumbnail to make, so it is NoThumb from the start and carries the grey
        // label line.
        QCOMPARE(m->Row(1).state, int(ThumbRow::NoThumb));
        QCOMPARE(m->Row(1).label, QStringLiteral("Folder"));
        // Category: grey line, kind, node path; no notes or date.
        QCOMPARE(m->Row(2).label, QStringLiteral("Favorite Category"));
        QCOMPARE(list.Cell(2, 3), QStringLiteral("category"));
        QCOMPARE(list.Cell(2, 5), QStringLiteral("favorites/cat[2]"));
        QVERIFY(list.Cell(2, 6).isEmpty() && list.Cell(2, 7).isEmpty());
        // A favourite whose file is gone, once looked at on the worker: the
        // caution picture itself, no reference.
        QTRY_VERIFY_WITH_TIMEOUT(list.Cell(3, 2).isEmpty(), 10000);
        // Comparing cacheKey shows the row holds the shared caution image itself, not a copy drawn
        // from it.
        QVERIFY(m->Picture(3).cacheKey() == ThumbPictures::Caution().cacheKey());
        QCOMPARE(m->Row(3).state, int(ThumbRow::NoThumb));
        QCOMPARE(list.Cell(3, 6), QStringLiteral("."));
        // Edited, it shows the 32 by 32 caution icon and keeps its node path.
        list.selectRow(3);
        list.UpdateFavorite(Platform::FileRefText(m_media + QStringLiteral("/deleted.jpg")), QStringLiteral("Old 2"),
                            QStringLiteral("image"), QStringLiteral("JPEG"), QStringLiteral("note"),
                            QStringLiteral("2025-02-02"));
        // Polls because the edited row's picture is also settled asynchronously. The node path in
        // column 5 must survive the edit, since UpdateFavorite passes none.
        QTRY_COMPARE_WITH_TIMEOUT(m->Picture(3).size(), QSize(32, 32), 10000);
        QCOMPARE(list.Cell(3, 1), QStringLiteral("Old 2"));
        QCOMPARE(list.Cell(3, 5), QStringLiteral("favorites/cat[1]/file[1]"));
        QCOMPARE(list.Cell(3, 7), QStringLiteral("2025-02-02"));
    }

    // Folders sit at rows 0, 2 and 4, so only rows 1 and 3 are pending pictures. Each progress
    // event carries the row and the list's total of 5.
    void secondPassReportsPendingRowsInOrder()
    {
        ThumbBrowser list;
        QSignalSpy updated(&list, &ThumbBrowser::ThumbPicsUpdated);
        QSignalSpy finished(&list, &ThumbBrowser::ThumbPicsFinished);
        // With no rows, the pass must emit nothing.
        list.AddThumbPics();  // empty: no event
        QCOMPARE(updated.size(), 0);
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        list.AddThumbnail(Picture(QStringLiteral("p1.jpg")), QStringLiteral("image"), QStringLiteral("JPEG"));
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        list.AddThumbnail(Picture(QStringLiteral("p3.jpg")), QStringLiteral("image"), QStringLiteral("JPEG"));
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        // The picture is shown when its event has run, never before.
        connect(&list, &ThumbBrowser::ThumbPicsUpdated, this, [&](int row, int) {
            QCOMPARE(list.Model()->Picture(row).size(), QSize(64, 64));
        });
        list.AddThumbPics();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(updated.size(), 2);
        QCOMPARE(updated[0], (QVariantList{1, 5}));
        QCOMPARE(updated[1], (QVariantList{3, 5}));
        for (int row : {1, 3}) {
            // A 300 by 200 source scaled to a width of 70 gives 200 × 70 / 300 ≈ 46.7, rounded to
            // 47. The state stays Pending, since only the picture is replaced.
            QCOMPARE(list.Model()->Picture(row).size(), QSize(70, 47));
            QCOMPARE(list.Model()->Row(row).state, int(ThumbRow::Pending));
        }
        // Listed again, the row comes from the cache and needs no pass.
        ThumbBrowser again;
        again.AddThumbnail(m_media + QStringLiteral("/p1.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
        QCOMPARE(again.Model()->Row(0).state, int(ThumbRow::Cached));
        QCOMPARE(again.Model()->Picture(0).size(), QSize(70, 47));
        QVERIFY(!again.PrevsNeeded);
    }

    // A rewritten favourite whose picture is not cached shows the icon at
    // once; the thumbnail comes from the workers, without a progress event,
    // and only while the row still shows that file.
    void rewrittenFavouriteGetsItsThumbnailLater()
    {
        // Both favourites start with no file reference. Row 0 then gets a real picture, and row 1
        // is rewritten twice in a row.
        ThumbBrowser list;
        QSignalSpy updated(&list, &ThumbBrowser::ThumbPicsUpdated);
        list.AddFavorite(QString(), QStringLiteral("Old"), QStringLiteral("image"), QStringLiteral("JPEG"),
                         QStringLiteral("favorites/file[1]"), QStringLiteral("."), QStringLiteral("d"));
        list.AddFavorite(QString(), QStringLiteral("Other"), QStringLiteral("image"), QStringLiteral("JPEG"),
                         QStringLiteral("favorites/file[2]"), QStringLiteral("."), QStringLiteral("d"));
        list.selectRow(0);
        const QString pic = Picture(QStringLiteral("rewritten.jpg"));
        list.UpdateFavorite(Platform::FileRefText(pic), QStringLiteral("New"), QStringLiteral("image"),
                            QStringLiteral("JPEG"), QStringLiteral("n"), QStringLiteral("d"));
        // Right after the update, the row shows the 64 by 64 icon. The 70 by 47 thumbnail arrives
        // only after polling.
        QCOMPARE(list.Model()->Picture(0).size(), QSize(64, 64));
        QTRY_COMPARE(list.Model()->Picture(0).size(), QSize(70, 47));
        // The node path given when the favourite was added outlives the rewrite.
        QCOMPARE(list.Cell(0, 5), QStringLiteral("favorites/file[1]"));
        // Rewritten again at once: the earlier file's picture never lands.
        list.selectRow(1);
        list.UpdateFavorite(Platform::FileRefText(Picture(QStringLiteral("late1.jpg"))), QStringLiteral("L1"),
                            QStringLiteral("image"), QStringLiteral("JPEG"), QStringLiteral("."), QStringLiteral("d"));
        // The second rewrite empties the reference before late1.jpg's thumbnail can land. After
        // the wait, the row must still show the 32 by 32 picture.
        list.UpdateFavorite(QString(), QStringLiteral("L2"), QStringLiteral("image"), QStringLiteral("JPEG"),
                            QStringLiteral("."), QStringLiteral("d"));
        QTest::qWait(300);
        QCOMPARE(list.Model()->Picture(1).size(), QSize(32, 32));
        // Favourite rewrites never emit ThumbPicsUpdated, whether their thumbnail landed or was
        // dropped.
        QCOMPARE(updated.size(), 0);
    }

    void emptiedListDropsARunningPass()
    {
        // Twenty pictures keep the pass busy long enough that DeleteAllRows runs while it is still
        // in flight.
        ThumbBrowser list;
        QSignalSpy updated(&list, &ThumbBrowser::ThumbPicsUpdated);
        for (int i = 0; i < 20; ++i)
            list.AddThumbnail(Picture(QStringLiteral("drop%1.jpg").arg(i)), QStringLiteral("image"), QStringLiteral("JPEG"));
        list.AddThumbPics();
        list.DeleteAllRows();
        // The new folder row takes index 0. A late result from the old pass would land on it and
        // emit an update, and the wait gives such a result time to show.
        list.AddThumbnail(m_media, QStringLiteral("folder"), QStringLiteral("Folder"));
        QTest::qWait(500);
        QCOMPARE(updated.size(), 0);
        QCOMPARE(list.RowCount(), 1);
    }

    // Emptying a long list (every new listing does) hands its rows to another
    // thread to free. Their pictures were made on workers, as thumbnails are,
    // and freeing twenty thousand of those on the window's thread took 10 to
    // 20 milliseconds of its time (ten thousand large ones in the real list,
    // about a hundred); now it takes a fraction of one.
    void emptyingALongListFreesItsRowsElsewhere()
    {
        ThumbBrowser list;
        // Each of the four workers fills every fourth row, starting at its own index. Worker 1,
        // for instance, takes rows 1, 5, 9 and so on, so no row is written twice and the join
        // below publishes them all.
        QVector<ThumbRow> rows(20000);
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&rows, w] {
                for (int i = w; i < rows.size(); i += 4) {
                    // With the decoder's freed memory between them.
                    const QImage decoded = Solid(300, 200, Qt::gray);
                    rows[i] = PictureRow(Solid(38, 28, QColor(i % 256, 90, 200)), QStringLiteral("row %1").arg(i));
                    // Fills every column from the reference column on, so each row owns several
                    // strings as well as its picture.
                    for (int c = ThumbModel::RefCol; c < ThumbModel::ColumnCount; ++c)
                        rows[i].cells[size_t(c)] = QStringLiteral("cell %1 of row %2").arg(c).arg(i);
                }
            });
        }
        for (std::thread& w : workers)
            w.join();
        // As the workers do at the end of a pass.
        Platform::ReturnFreeMemory();
        // The rows are moved in, and the empty list passed with them gives them no extra per-row
        // data.
        list.AddRows(std::move(rows), {});
        QCOMPARE(list.RowCount(), 20000);
        timespec before{}, after{};
        // CLOCK_THREAD_CPUTIME_ID counts CPU time of this thread only. Work that DeleteAllRows
        // hands to another thread is not counted, which is what the 4 ms bound relies on.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        list.DeleteAllRows();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        // Seconds and nanoseconds are combined into milliseconds, so a tv_nsec that wraps past a
        // second boundary still gives a positive total.
        const double ms = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        QCOMPARE(list.RowCount(), 0);
        QVERIFY2(ms < 4, qPrintable(QStringLiteral("emptying took %1 ms of the window's thread").arg(ms)));
    }

    // A row removed while the second pass runs goes in place: the pass goes
    // on and every later row still gets its thumbnail.
    void removedRowLeavesThePassRunning()
    {
        ThumbBrowser list;
        // The tester checks that removing rows during the pass emits proper remove signals.
        QAbstractItemModelTester tester(list.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy finished(&list, &ThumbBrowser::ThumbPicsFinished);
        for (int i = 0; i < 30; ++i)
            list.AddThumbnail(Picture(QStringLiteral("rm%1.jpg").arg(i)), QStringLiteral("image"), QStringLiteral("JPEG"));
        list.AddThumbPics();
        // Removing row 0 shifts everything up, so the next removal at index 10 drops rm11.jpg.
        // That leaves 28 rows.
        ListRows::RemoveRow(&list, 0);
        ListRows::RemoveRow(&list, 10);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(list.RowCount(), 28);
        for (int row = 0; row < 28; ++row) {
            // Row 9 is rm10; row 10 is rm12, two past its index, because rm0 and rm11 are both
            // gone.
            const int file = row < 10 ? row + 1 : row + 2;
            QCOMPARE(list.Cell(row, ThumbModel::NameCol), QStringLiteral("rm%1.jpg").arg(file));
            QCOMPARE(list.Model()->Picture(row).size(), QSize(70, 47));
        }
    }

    // A share that stopped answering in the middle of its thumbnails holds
    // its own: the list then shows a local folder, whose thumbnails all
    // come while the share's reads are still held, more of them than the
    // threads one medium may take.
    void silentShareLeavesLocalThumbnailsGoing()
    {
        // Zero is passed so the share gives nothing. The test skips where no such share can be
        // mounted, and Why() gives the reason.
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        // Twice the per-medium thread count plus two, so the held reads outnumber the threads one
        // medium may take, with some left over.
        const int stalled = 2 * ThumbMaker::ThreadsPerMedium() + 2;
        ThumbBrowser list;
        for (int i = 0; i < stalled; ++i) {
            const QString name = QStringLiteral("/held%1.jpg").arg(i);
            // Files are written through the share's source side and listed through its mount,
            // where reads stall.
            QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + name, 300, 200));
            list.AddThumbnail(share.Mounted() + name, QStringLiteral("image"), QStringLiteral("JPEG"));
        }
        // The watchdog is given 25000 and is checked later through Fired(). A firing means the
        // local thumbnails below waited on the share.
        TestUtils::ShareWatchdog watchdog(share, 25000);
        list.AddThumbPics();
        // Polls until the list reports some held read, then checks that it lies under the share's
        // mount.
        QTRY_COMPARE(list.WaitedFor(300).isEmpty(), false);  // the share's reads are held
        QVERIFY(list.WaitedFor(300).startsWith(share.Mounted()));

        // Clears the stalled rows while their reads are still held, then lists three threads'
        // worth of local pictures, more than one medium's threads can take at once.
        list.DeleteAllRows();
        QSignalSpy finished(&list, &ThumbBrowser::ThumbPicsFinished);
        const int local = 3 * ThumbMaker::ThreadsPerMedium();
        for (int i = 0; i < local; ++i)
            list.AddThumbnail(Picture(QStringLiteral("beside%1.jpg").arg(i)), QStringLiteral("image"),
                              QStringLiteral("JPEG"));
        list.AddThumbPics();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QVERIFY2(!watchdog.Fired(), "the local thumbnails waited for the share");
        for (int row = 0; row < local; ++row)
            QCOMPARE(list.Model()->Picture(row).size(), QSize(70, 47));
        // Once the local pass has finished, WaitedFor reports nothing held.
        QVERIFY(list.WaitedFor(0).isEmpty());
    }

    // A movie whose share gave nothing for the whole of a frame grab's
    // patience is no movie without a picture: the list says it waits for
    // it, and its thumbnail comes once the share answers.
    void thumbnailComesWhenItsShareAnswers()
    {
        // Skips unless the share mounts and an MPEG-4 clip can be written to it.
        TestUtils::StalledShare share(4096);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        if (!ThumbFixtures::WriteVideo(share.Source() + QStringLiteral("/clip.avi")))
            QSKIP("no MPEG-4 encoder");
        // Shortens the frame grab's patience and the retry delay. The scope guard sets both back
        // to 0 on every exit, including a failed QCOMPARE that returns early.
        VideoFrame::SetPatienceForTest(300);
        ThumbMaker::SetRetryForTest(200);
        const auto restore = qScopeGuard([] {
            VideoFrame::SetPatienceForTest(0);
            ThumbMaker::SetRetryForTest(0);
        });
        ThumbBrowser list;
        QSignalSpy finished(&list, &ThumbBrowser::ThumbPicsFinished);
        const QString clip = share.Mounted() + QStringLiteral("/clip.avi");
        list.AddThumbnail(clip, QStringLiteral("video"), QStringLiteral("AVI"));
        {
            // Scoped to this block, so the watchdog ends before the share is released below.
            TestUtils::ShareWatchdog watchdog(share, 20000);
            list.AddThumbPics();
            QTest::qWait(2500);  // the grab gave up on the share, maybe more than once
            // After the grab gave up, the clip is still listed as waited for. No finish is
            // emitted, and the 64 by 64 placeholder stays.
            QCOMPARE(list.WaitedFor(1000), clip);
            QCOMPARE(finished.size(), 0);
            QCOMPARE(list.Model()->Picture(0).size(), QSize(64, 64));
        }
        // Once the share answers, the retried grab completes the pass with the real frame
        // thumbnail.
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(list.Model()->Picture(0).size(), QSize(70, 53));
    }

    void resizeThumbPicScalesForSmallThumbs_data()
    {
        QTest::addColumn<int>("large");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("drawn");
        // Small mode as the rows give it: the 64 icon becomes 32, anything whose longer side
        // exceeds 38 is scaled so that side is 38, anything already within 38 is kept, and large
        // mode leaves sizes as they are.
        QTest::newRow("small, file icon") << 0 << QSize(64, 64) << QSize(32, 32);
        QTest::newRow("small, thumbnail") << 0 << QSize(70, 52) << QSize(38, 29);
        QTest::newRow("small, 39 square") << 0 << QSize(39, 39) << QSize(38, 38);
        QTest::newRow("small, fits") << 0 << QSize(20, 38) << QSize(20, 38);
        QTest::newRow("small, tall") << 0 << QSize(53, 70) << QSize(29, 38);
        QTest::newRow("large, icon") << 1 << QSize(64, 64) << QSize(64, 64);
        QTest::newRow("large, thumbnail") << 1 << QSize(70, 53) << QSize(70, 53);
    }
    void resizeThumbPicScalesForSmallThumbs()
    {
        QFETCH(int, large);
        QFETCH(QSize, source);
        QFETCH(QSize, drawn);
        VaroGlobals::varothumbs = large;
        const QImage src = Solid(source.width(), source.height(), Qt::red);
        QCOMPARE(ThumbBrowser::ResizeThumbPic(src).size(), drawn);
        // The source image must come out unchanged.
        QCOMPARE(src.size(), source);
    }

    // The keys that walk a long folder: Home and End go to its first and
    // last row, not to the picture column of the row already selected.
    void keysWalkTheRows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each row is a key, the row it starts from and the row it should end on, among five rows.
        QTest::newRow("End") << int(Qt::Key_End) << 1 << 4;
        QTest::newRow("Home") << int(Qt::Key_Home) << 3 << 0;
        QTest::newRow("Down") << int(Qt::Key_Down) << 1 << 2;
        QTest::newRow("Up") << int(Qt::Key_Up) << 3 << 2;
    }
    void keysWalkTheRows()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        ThumbBrowser list;
        // Sized and shown so the key acts on a real viewport. The last check needs that viewport
        // to confirm the new current row is scrolled into view.
        list.resize(300, 200);
        QVector<ThumbRow> rows;
        for (int i = 0; i < 5; ++i)
            rows << PictureRow(Solid(8, 8, Qt::red), QStringLiteral("row %1").arg(i));
        list.AddRows(rows, QStringList(5, QString()));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
        list.selectRow(from);
        QTest::keyClick(&list, Qt::Key(key));
        // ListIndex gives the selected row, which must match the expected destination.
        QCOMPARE(list.ListIndex(), to);
        QVERIFY(list.visualRect(list.currentIndex()).intersects(list.viewport()->rect()));
    }

    void paintsTintsSelectionAndCentredPicture_data()
    {
        QTest::addColumn<int>("large");
        QTest::addColumn<QRect>("iconBox");  // the red 64 by 64 icon as drawn in row 0
        // The icon box follows from centring: (74 − 64) / 2 = 5 in a large cell, and (42 − 32) / 2
        // = 5 in a small one.
        QTest::newRow("large") << 1 << QRect(5, 5, 64, 64);
        QTest::newRow("small") << 0 << QRect(5, 5, 32, 32);
    }
    void paintsTintsSelectionAndCentredPicture()
    {
        QFETCH(int, large);
        QFETCH(QRect, iconBox);
        VaroGlobals::varothumbs = large;
        ThumbBrowser list;
        list.resize(300, 200);
        list.AddRows({PictureRow(Solid(64, 64, Qt::red), QStringLiteral("Holiday")),
                      PictureRow(Solid(70, 52, Qt::green), QStringLiteral("Beach"))},
                     {QString(), QString()});
        list.show();
        // The cell side is 4 more than the largest picture, 70 in large mode or 38 in small, and
        // is used for both row height and picture-column width.
        const int side = large ? 74 : 42;
        QCOMPARE(list.rowHeight(0), side);
        QCOMPARE(list.columnWidth(0), side);
        QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(Find(shot, QRect(0, 0, side, side), Qt::red), iconBox);
        // Sampled 150 pixels right of the picture column. In row 0 this shows the even-row tint,
        // and at y = side + 3 it shows row 1's white.
        QCOMPARE(shot.pixelColor(side + 150, 3), QColor(237, 243, 255));
        QCOMPARE(shot.pixelColor(side + 150, side + 3), QColor(Qt::white));
        // Selected in an inactive window: grey with a black name.
        list.selectRow(1);
        shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor selected = shot.pixelColor(side + 150, side + 3);
        list.activateWindow();
        // Activation may fail on some platforms, so the active-selection checks run only when it
        // works. The final check accepts grey or blue, since the window may already have been
        // active at the first grab.
        if (QTest::qWaitForWindowActive(&list)) {
            shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shot.pixelColor(side + 150, side + 3), QColor(34, 119, 204));
            // In the active selection, some white pixels must appear in row 1's text area, where
            // the name is drawn white.
            QVERIFY(!Find(shot, QRect(side, side, 150, side), Qt::white).isEmpty());
        }
        QVERIFY(selected == QColor(204, 204, 204) || selected == QColor(34, 119, 204));
    }

    void looksFollowTheTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("name");
        QTest::addColumn<QColor>("label");
        // Expected looks per case: even and odd tints, blue with white and light-blue text when
        // selected in an active window, and grey with black text when selected in an inactive one.
        const QColor grey(136, 136, 136);
        QTest::newRow("even") << 0 << false << true << QColor(237, 243, 255) << QColor(Qt::black) << grey;
        QTest::newRow("odd") << 1 << false << true << QColor(Qt::white) << QColor(Qt::black) << grey;
        QTest::newRow("selected, active") << 2 << true << true << QColor(34, 119, 204) << QColor(Qt::white) << QColor(187, 221, 255);
        QTest::newRow("selected, inactive") << 3 << true << false << QColor(204, 204, 204) << QColor(Qt::black) << grey;
    }
    void looksFollowTheTable()
    {
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(bool, active);
        // LookFor is tested purely, without painting, so the colours here match the pixels checked
        // in the painting test.
        const ThumbDelegate::Look look = ThumbDelegate::LookFor(row, selected, active);
        QTEST(look.background, "background");
        QTEST(look.name, "name");
        QTEST(look.label, "label");
    }

    void rowColorListTintsEvenRowsAndAsksItsOwner()
    {
        RowColorList props;
        props.resize(300, 120);
        for (int i = 0; i < 5; ++i)
            props.AddRow(QStringLiteral("Label %1: ").arg(i), QStringLiteral("value"));
        props.show();
        QImage shot = props.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int r = 0; r < 5; ++r) {
            // Samples near the right edge of column 1 of each row, so the text drawn there is
            // avoided. Only even rows must show the tint.
            const QRect cell = props.visualRect(props.model()->index(r, 1));
            const QColor seen = shot.pixelColor(cell.right() - 2, cell.center().y());
            QCOMPARE(seen == QColor(237, 243, 255), r % 2 == 0);
        }
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter g(&canvas);
        // With no handler set, the event reports that it did not paint the cell.
        QVERIFY(!props.Event_CellBackgroundPaint(g, QRect(0, 0, 10, 10), 2, 0));
        QColor penSeen;
        // The handler sees the painter's pen and claims only row 1, so row 4 falls back to its own
        // painting.
        props.CellBackgroundPaint = [&](QPainter& p, int row, int) {
            penSeen = p.pen().color();
            return row == 1;
        };
        QVERIFY(props.Event_CellBackgroundPaint(g, QRect(0, 0, 10, 10), 1, 0));
        QVERIFY(!props.Event_CellBackgroundPaint(g, QRect(0, 0, 10, 10), 4, 1));
        QCOMPARE(penSeen, QColor(Qt::black));
        g.end();
        // All three calls drew onto the same 10 by 10 canvas, so its centre shows the even tint.
        QCOMPARE(canvas.pixelColor(5, 5), QColor(237, 243, 255));  // row 4's tint came first
    }

    void fileIconsComeFromTheThemeOncePerType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("twin");  // another file of the same type
        QTest::newRow("folder") << QStringLiteral("sub") << QStringLiteral("sub2");
        // Each pair shares a type, including a different extension case or spelling.
        QTest::newRow("audio") << QStringLiteral("a.mp3") << QStringLiteral("b.MP3");
        QTest::newRow("picture") << QStringLiteral("a.jpg") << QStringLiteral("b.jpeg");
        QTest::newRow("text") << QStringLiteral("a.txt") << QStringLiteral("b.txt");
    }
    void fileIconsComeFromTheThemeOncePerType()
    {
        QFETCH(QString, name);
        QFETCH(QString, twin);
        const QString dir = m_media + QStringLiteral("/icons");
        for (const QString& n : {name, twin}) {
            if (n.contains(QLatin1Char('.')))
                ThumbFixtures::WriteBytes(dir + QLatin1Char('/') + n, "x");
            else
                QDir().mkpath(dir + QLatin1Char('/') + n);
        }
        QDir().mkpath(dir);
        // The folder or file named by the data row now exists in the icons folder.
        const QImage icon = ThumbBrowser::GetFileIcon(dir + QLatin1Char('/') + name);
        QCOMPARE(icon.size(), QSize(64, 64));
        int drawn = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                drawn += qAlpha(icon.pixel(x, y)) > 0;
        // Of the icon's 4096 pixels, more than 400 must be drawn, so a blank image fails.
        QVERIFY2(drawn > 400, "the theme gave no icon");
        // An equal cacheKey means the twin got the very same image, so each type is looked up
        // once. An empty path gives the caution picture.
        QCOMPARE(ThumbBrowser::GetFileIcon(dir + QLatin1Char('/') + twin).cacheKey(), icon.cacheKey());
        QVERIFY(ThumbBrowser::GetFileIcon(QString()).cacheKey() == ThumbPictures::Caution().cacheKey());
    }

    void cacheFailuresReachTheUser()
    {
        TestUtils::AlertRecorder alerts;
        ThumbCacheAlerts::Install();
        // Opening a missing database must produce exactly one plain message, and the check polls
        // because it may arrive after OpenDB returns.
        VaroThumbCache::OpenDB(m_media + QStringLiteral("/none.rsd"));
        QTRY_COMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts[0].kind, Platform::AlertRecord::Message);
        QCOMPARE(alerts.alerts[0].message, QStringLiteral("The thumbnail cache database could not be found."));
    }

    // A cache that refuses every new row (here read-only by SQLite's own
    // switch: permission bits refuse nothing to root) and 200 pictures to
    // make: one message for the whole start, however long it stays open,
    // never a second one above it, and the list's pass goes on to its end.
    void readOnlyCacheSaysSoOnce()
    {
        ThumbBrowser list;
        QSignalSpy finished(&list, &ThumbBrowser::ThumbPicsFinished);
        QStringList shown;
        int open = 0;
        int mostOpen = 0;
        // Each box stays open, its own event loop running, until the pass
        // has ended, as a user away from the screen would leave it.
        Platform::SetAlertHook([&](const Platform::AlertRecord& r) {
            shown << r.message;
            mostOpen = qMax(mostOpen, ++open);
            for (QDeadlineTimer until(60000); finished.isEmpty() && !until.hasExpired();)
                QTest::qWait(10);
            --open;
            return 0;
        });
        ThumbCacheAlerts::Install();
        // A new start: the cache opened again.
        VaroThumbCache::OpenDB(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/Varolune/Thumbnail Cache.rsd"));
        // Lets any alert queued by reopening the cache arrive. There must be none before the cache
        // is made read-only.
        QCoreApplication::processEvents();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QStringLiteral(" | "))));
        auto queryOnly = [](bool on) {
            return ThumbCacheOwner::Instance()->Call<bool>([on] {
                QSqlQuery q(QSqlDatabase::database(QStringLiteral("VaroThumbCache")));
                return q.exec(QStringLiteral("PRAGMA query_only = %1").arg(on ? 1 : 0));
            });
        };
        QVERIFY(queryOnly(true));
        const QString dir = m_media + QStringLiteral("/readonly");
        QDir().mkpath(dir);
        for (int i = 0; i < 200; ++i) {
            const QString p = dir + QStringLiteral("/p%1.jpg").arg(i);
            ThumbFixtures::WriteJpeg(p, 16, 12);
            list.AddThumbnail(p, QStringLiteral("image"), QStringLiteral("JPEG"));
        }
        QSignalSpy updated(&list, &ThumbBrowser::ThumbPicsUpdated);
        list.AddThumbPics();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCoreApplication::processEvents();
        // Clears the hook so later alerts do not block, and lifts query_only so later tests can
        // write to the cache again.
        Platform::SetAlertHook({});
        QVERIFY(queryOnly(false));
        // Every one of the 200 rows is still reported even though none could be stored, and only
        // one message appears.
        QCOMPARE(updated.size(), 200);
        QCOMPARE(mostOpen, 1);
        QVERIFY2(shown.size() == 1, qPrintable(shown.join(QStringLiteral(" | "))));
        QVERIFY2(shown[0].startsWith(QStringLiteral("Error adding new thumbnail to database: "
                                                    "attempt to write a readonly database")),
                 qPrintable(shown[0]));
    }
};

// VARO_TEST_MAIN runs the suite. The moc include provides the meta-object code for this file's
// Q_OBJECT class.
VARO_TEST_MAIN(TestThumbBrowser)
#include "test_thumbbrowser.moc"
