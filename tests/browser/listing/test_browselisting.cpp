// Listing a folder into a real thumbnail list, as the Browse page does.
#include "browser/listing/browselisting.h"
#include "browser/listing/thumbslister.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "platform/filerefs.h"
#include "testutils/alertrecorder.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "browser/fixtures/thumbfixtures.h"
#include "media/decode/badpictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLabel>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class TestBrowseListing : public QObject {
    Q_OBJECT

    QString m_root;

    QString Dir(const QString& name)
    {
        const QString d = m_root + QLatin1Char('/') + name;
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        return d;
    }

    struct Page {
        ThumbBrowser list;
        RowColorList props;
        QLabel label;
        BrowseListing listing{&list, &props, &label};
        QSignalSpy done{&listing, &BrowseListing::listingDone};

        QStringList Names() const
        {
            QStringList names;
            for (int r = 0; r < list.RowCount(); ++r)
                names << list.Cell(r, 1);
            return names;
        }
        bool List(const QString& folder, int timeout = 20000)
        {
            const int before = int(done.size());
            listing.Restart(folder);
            return QTest::qWaitFor([&] { return done.size() > before; }, timeout);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        ThumbFixtures::CreateSandboxCache();
        m_root = TestUtils::SandboxHome() + QStringLiteral("/listing");
    }

    void listsVisibleListableItemsInNameOrder()
    {
        const QString d = Dir(QStringLiteral("four"));
        ThumbFixtures::WriteBytes(d + QStringLiteral("/.hidden.jpg"), "x");
        QDir().mkpath(d + QStringLiteral("/b sub"));
        ThumbFixtures::WriteJpeg(d + QStringLiteral("/C photo.jpg"), 640, 480);
        ThumbFixtures::WriteBytes(d + QStringLiteral("/d notes.txt"), "text");
        ThumbFixtures::WriteBytes(d + QStringLiteral("/a song.mp3"), "not really");
        Page page;
        QSignalSpy updated(&page.list, &ThumbBrowser::ThumbPicsUpdated);
        QVERIFY(page.List(d));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("a song.mp3"), QStringLiteral("b sub"),
                                            QStringLiteral("C photo.jpg")}));
        QCOMPARE(page.list.Cell(1, 3), QStringLiteral("folder"));
        QCOMPARE(page.list.Cell(2, 3), QStringLiteral("image"));
        QCOMPARE(page.list.Cell(2, 4), QStringLiteral("JPEG"));
        QCOMPARE(page.list.Cell(2, 2), Platform::FileRefText(d + QStringLiteral("/C photo.jpg")));
        QCOMPARE(page.list.Model()->Picture(2).size(), QSize(70, 53));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated[0], (QVariantList{2, 3}));
        QCOMPARE(page.label.text(), QStringLiteral("four"));
        QCOMPARE(page.props.rowCount(), 4);
        QCOMPARE(page.props.Cell(0, 0), QStringLiteral("Directory: "));
        QCOMPARE(page.props.Cell(0, 1), QStringLiteral("four"));
        QCOMPARE(page.props.Cell(1, 0), QStringLiteral("Items: "));
        QCOMPARE(page.props.Cell(1, 1), QStringLiteral("5"));
        QCOMPARE(page.props.Cell(2, 0), QStringLiteral("Created: "));
        QCOMPARE(page.props.Cell(3, 0), QStringLiteral("Modified: "));
        QVERIFY(page.props.Cell(3, 1).contains(QStringLiteral(", ")));
        QCOMPARE(BrowseListing::ProgressText(12, 40), QStringLiteral("Loading Files ( 12 / 40 )"));

        // Listed again: every thumbnail comes from the cache, no second pass.
        updated.clear();
        QVERIFY(page.List(d));
        QCOMPARE(page.list.Model()->Row(2).state, int(ThumbRow::Cached));
        QCOMPARE(page.list.Model()->Picture(2).size(), QSize(70, 53));
        QCOMPARE(updated.size(), 0);

        // A cached JPEG that is no JPEG any more is made again, same number.
        QVERIFY(ThumbFixtures::WriteBytes(VaroThumbCache::ThumbFile(0), "scribbled over"));
        QVERIFY(page.List(d));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(page.list.Model()->Picture(2).size(), QSize(70, 53));
        QCOMPARE(QImage(VaroThumbCache::ThumbFile(0)).size(), QSize(70, 53));
    }

    void restartedListingEndsWithTheLastFolderOnly()
    {
        QStringList folders;
        for (const char* name : {"first", "second", "third"}) {
            const QString d = Dir(QLatin1String(name));
            for (int i = 0; i < 400; ++i)
                ThumbFixtures::WriteBytes(QStringLiteral("%1/%2-%3.mp3").arg(d, QLatin1String(name)).arg(i, 4, 10, QLatin1Char('0')), "x");
            for (int i = 0; i < 6; ++i)
                ThumbFixtures::WriteJpeg(QStringLiteral("%1/%2-pic%3.jpg").arg(d, QLatin1String(name)).arg(i), 900, 600);
            folders << d;
        }
        Page page;
        page.listing.Restart(folders[0]);
        QTest::qWait(5);
        page.listing.Restart(folders[1]);
        QVERIFY(page.List(folders[2]));
        QTest::qWait(200);  // anything late from the first two would land now
        const QStringList names = page.Names();
        QCOMPARE(names.size(), 406);
        for (const QString& n : names)
            QVERIFY2(n.startsWith(QLatin1String("third-")), qPrintable(n));
        QCOMPARE(page.done.size(), 1);
        QCOMPARE(page.label.text(), QStringLiteral("third"));
    }

    void badInputKeepsTheListWhole()
    {
        const QString d = Dir(QStringLiteral("bad"));
        ThumbFixtures::WriteBytes(d + QStringLiteral("/a zero.jpg"), QByteArray());
        ThumbFixtures::WritePngHeaderOnly(d + QStringLiteral("/b truncated.png"), 400, 300);
        ThumbFixtures::WriteBytes(d + QStringLiteral("/c text.jpg"), "just some words");
        ThumbFixtures::WritePngHeaderOnly(d + QStringLiteral("/d huge.png"), 30000, 30000);
        ThumbFixtures::WriteJpeg(d + QStringLiteral("/e good.jpg"), 300, 300);
        QVERIFY(QFile::link(QStringLiteral("f loop.jpg"), d + QStringLiteral("/f loop.jpg")));
        QVERIFY(QFile::link(d + QStringLiteral("/e good.jpg"), d + QStringLiteral("/g alias.jpg")));
        QVERIFY(QFile::link(d + QStringLiteral("/nowhere"), d + QStringLiteral("/h broken")));
        ThumbFixtures::WriteBytes(d + QStringLiteral("/i empty.jpg"), "");
        QDir().mkpath(d + QStringLiteral("/j folder"));
        const QByteArray badName = QFile::encodeName(d) + "/k bad\xff\xfe.jpg";
        const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);

        Page page;
        QVERIFY(page.List(d));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("a zero.jpg"), QStringLiteral("b truncated.png"),
                                            QStringLiteral("c text.jpg"), QStringLiteral("d huge.png"),
                                            QStringLiteral("e good.jpg"), QStringLiteral("e good.jpg"),
                                            QStringLiteral("i empty.jpg"), QStringLiteral("j folder")}));
        // The alias's row is the picture it points to.
        QCOMPARE(page.list.Cell(5, 2), Platform::FileRefText(d + QStringLiteral("/e good.jpg")));
        QCOMPARE(page.list.Model()->Picture(4).size(), QSize(70, 70));
        for (int r : {0, 1, 2, 3, 6})
            QCOMPARE(page.list.Model()->Picture(r).size(), QSize(64, 64));  // the icon stays

        // A folder that is not there (or is a file): nothing changes.
        const int rows = page.list.RowCount();
        page.listing.Restart(d + QStringLiteral("/e good.jpg"));
        page.listing.Restart(d + QStringLiteral("/gone"));
        QTest::qWait(200);
        QCOMPARE(page.list.RowCount(), rows);
        QCOMPARE(page.label.text(), QStringLiteral("bad"));
        ::unlink(badName.constData());  // Qt cannot name it to remove it
    }

    // A folder the system refuses to read: the rows of the folder before go,
    // no item count is shown and the user is told; listed again once it can
    // be read, it shows its items.
    void unreadableFolderIsSaid()
    {
        const QString before = Dir(QStringLiteral("readable"));
        ThumbFixtures::WriteBytes(before + QStringLiteral("/a.mp3"), "x");
        const QString d = Dir(QStringLiteral("locked"));
        ThumbFixtures::WriteBytes(d + QStringLiteral("/b.mp3"), "x");
        Page page;
        QVERIFY(page.List(before));
        QCOMPARE(page.list.RowCount(), 1);
        TestUtils::AlertRecorder recorder;
        ThumbsLister::SetOpenFaultHook([d](const QString& folder) { return folder == d ? EACCES : 0; });
        const bool listed = page.List(d);
        ThumbsLister::SetOpenFaultHook({});
        QVERIFY(listed);
        QCOMPARE(page.list.RowCount(), 0);
        QCOMPARE(page.label.text(), QStringLiteral("locked"));
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].message, QStringLiteral("Varolune could not read the contents of this folder."));
        QStringList labels;
        for (int r = 0; r < page.props.rowCount(); ++r)
            labels << page.props.Cell(r, 0);
        QCOMPARE(labels, (QStringList{QStringLiteral("Directory: "), QStringLiteral("Created: "),
                                      QStringLiteral("Modified: ")}));
        QVERIFY(page.List(d));
        QCOMPARE(page.Names(), QStringList{QStringLiteral("b.mp3")});
        QCOMPARE(recorder.alerts.size(), 1);
    }

    // FIFOs named like pictures and music are listed, get no thumbnail, and
    // hold nothing up: the listing finishes and the page can go.
    void fifosLetTheListingFinish()
    {
        const QString d = Dir(QStringLiteral("fifos"));
        const QStringList fifos{d + QStringLiteral("/clip.avi"), d + QStringLiteral("/pipe.jpg"),
                                d + QStringLiteral("/pipe2.jpg"), d + QStringLiteral("/tune.mp3")};
        for (const QString& f : fifos)
            QVERIFY(BadPictures::MakeFifo(f));
        ThumbFixtures::WriteJpeg(d + QStringLiteral("/real.jpg"), 640, 480);
        {
            Page page;
            // Should a reader hang on a FIFO after all, let it go before the
            // page waits for it.
            const auto release = qScopeGuard([&] {
                for (const QString& f : fifos)
                    BadPictures::ReleaseFifo(f);
            });
            QVERIFY(page.List(d));
            QCOMPARE(page.Names(), (QStringList{QStringLiteral("clip.avi"), QStringLiteral("pipe.jpg"),
                                                QStringLiteral("pipe2.jpg"), QStringLiteral("real.jpg"),
                                                QStringLiteral("tune.mp3")}));
            QTRY_COMPARE(page.list.Model()->Picture(3).size(), QSize(70, 53));
            QVERIFY(page.label.text() == QStringLiteral("fifos"));
        }
    }

    // A share mounted in the listed folder that stopped answering holds only
    // its own item: the rest of the folder is listed, and so is the next
    // folder asked for, while the share still holds every call.
    void stalledShareInTheFolderIsPassedOver()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        // The share's folder holds the mount, its source folder and a photo.
        const QString folder = QFileInfo(share.Mounted()).path();
        QVERIFY(ThumbFixtures::WriteJpeg(folder + QStringLiteral("/photo.jpg"), 64, 48));
        share.StallEverything();
        TestUtils::ShareWatchdog watchdog(share, 20000);
        Page page;
        QVERIFY(page.List(folder, 15000));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("source")}));
        const QString next = Dir(QStringLiteral("after the share"));
        QVERIFY(ThumbFixtures::WriteJpeg(next + QStringLiteral("/next.jpg"), 64, 48));
        QVERIFY(page.List(next, 15000));
        QCOMPARE(page.Names(), QStringList{QStringLiteral("next.jpg")});
        QVERIFY(!watchdog.Fired());
    }

    // A disk asleep at the start, mounted in the listed folder (as a disk in
    // the home folder), answers only once it has spun up, well past the
    // second the listing waits on an item. The listing ends without it and
    // says it waits for it; when the disk answers, the disk's folder and a
    // link to a photo on it join the listing in their places, the photo
    // with its thumbnail. Asleep again, the disk's own folder is waited for
    // and listed with its thumbnails.
    void sleepingDiskJoinsTheListing()
    {
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.spinUpMs = 3000});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + QStringLiteral("/a.jpg"), 300, 200));
        QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + QStringLiteral("/b.jpg"), 200, 300));
        const QString folder = QFileInfo(share.Mounted()).path();
        QVERIFY(ThumbFixtures::WriteJpeg(folder + QStringLiteral("/local.jpg"), 64, 48));
        QVERIFY(QFile::link(share.Mounted() + QStringLiteral("/a.jpg"), folder + QStringLiteral("/on-disk.jpg")));
        Page page;
        QVERIFY(page.List(folder, 15000));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("local.jpg"), QStringLiteral("source")}));
        QTRY_COMPARE(page.label.text(), BrowseListing::WaitingText(QStringLiteral("on-disk.jpg")));
        // The link names the photo, so its row is the photo's.
        QTRY_COMPARE_WITH_TIMEOUT(page.Names(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("local.jpg"),
                                                             QStringLiteral("share"), QStringLiteral("source")}),
                                  10000);
        QTRY_COMPARE(page.list.Model()->Picture(0).size(), QSize(70, 47));
        QCOMPARE(page.list.Cell(2, 3), QStringLiteral("folder"));
        QTRY_COMPARE(page.label.text(), QFileInfo(folder).fileName());

        share.SpinDown();
        QVERIFY(page.List(share.Mounted(), 15000));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        QCOMPARE(page.list.Model()->Picture(0).size(), QSize(70, 47));
        QCOMPARE(page.list.Model()->Picture(1).size(), QSize(47, 70));
        QCOMPARE(page.label.text(), QStringLiteral("share"));
    }

    // A folder reached through a link is the share the link leads to: once
    // that share holds its reads, the thumbnails still coming from it hold
    // only the share's own queues, and a local folder listed next gets its
    // thumbnails. The label names the share's photo it waits for.
    void linkedShareHoldsNoLocalThumbnail_data()
    {
        QTest::addColumn<bool>("linkToLink");
        QTest::newRow("link to the share") << false;
        QTest::newRow("link to a link to the share") << true;
    }
    void linkedShareHoldsNoLocalThumbnail()
    {
        QFETCH(bool, linkToLink);
        // Its photos are read up to their first 16 KB, enough to be listed.
        TestUtils::StalledShare share(16 * 1024);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QImage noise(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 5 & 255));
        for (int i = 0; i < 12; ++i)
            QVERIFY(noise.save(share.Source() + QStringLiteral("/far%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "JPEG", 100));
        QVERIFY(QFileInfo(share.Source() + QStringLiteral("/far00.jpg")).size() > 32 * 1024);
        const QString home = QDir::homePath();
        const QString nas = home + QStringLiteral("/nas");
        QFile::remove(nas);
        QVERIFY(QFile::link(share.Mounted(), nas));
        QString listed = nas;
        if (linkToLink) {
            listed = home + QStringLiteral("/nas again");
            QFile::remove(listed);
            QVERIFY(QFile::link(nas, listed));
        }
        const QString local = Dir(QStringLiteral("local"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(ThumbFixtures::WriteJpeg(local + QStringLiteral("/near%1.jpg").arg(i), 640, 480));
        TestUtils::ShareWatchdog watchdog(share, 30000);
        Page page;
        QSignalSpy rows(&page.listing, &BrowseListing::rowsComplete);
        page.listing.Restart(listed);
        QTRY_VERIFY_WITH_TIMEOUT(!rows.isEmpty(), 15000);
        QCOMPARE(page.list.RowCount(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(page.label.text().startsWith(QStringLiteral("Waiting for the disk or network share of \u201cfar")),
                                 5000);

        QVERIFY(page.List(local, 15000));
        QCOMPARE(page.Names(), (QStringList{QStringLiteral("near0.jpg"), QStringLiteral("near1.jpg"),
                                            QStringLiteral("near2.jpg")}));
        for (int r = 0; r < 3; ++r)
            QTRY_COMPARE_WITH_TIMEOUT(page.list.Model()->Picture(r).size(), QSize(70, 53), 10000);
        QTRY_COMPARE(page.label.text(), QStringLiteral("local"));
        QVERIFY2(!watchdog.Fired(), "the local thumbnails waited for the share");
    }

    // A local picture whose thumbnail takes its time (10000 by 10000 pixels,
    // decoded whole) is slow work on a disk that answers: the label never
    // says the page waits for a disk or share.
    void slowLocalThumbnailIsNoWaitForTheDisk()
    {
        const QString d = Dir(QStringLiteral("large"));
        QImage large(10000, 10000, QImage::Format_RGB32);
        if (large.isNull())
            QSKIP("no memory for the large picture here");
        for (int y = 0; y < large.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                line[x] = 0xff000000u | (quint32((x * 7) ^ (y * 13)) & 0xffffffu);
        }
        QImageWriter writer(d + QStringLiteral("/large.png"), "png");
        writer.setCompression(1);
        QVERIFY(writer.write(large));
        large = QImage();
        Page page;
        QElapsedTimer clock;
        clock.start();
        page.listing.Restart(d);
        bool said = false;
        while (clock.elapsed() < 120000 && page.list.Model()->Picture(0).size() != QSize(70, 70)) {
            said = said || page.label.text().startsWith(QStringLiteral("Waiting for"));
            QTest::qWait(50);
        }
        QCOMPARE(page.list.Model()->Picture(0).size(), QSize(70, 70));
        qInfo("the thumbnail came after %lld ms", clock.elapsed());
        QVERIFY2(!said, "the label said the page waits for the local disk");
    }

    // A share that answers every call after 200 ms: slow, never missing.
    void slowShareListsEveryItem()
    {
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.delayMs = 200});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QStringList expected;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("photo%1.jpg").arg(i);
            QVERIFY(ThumbFixtures::WriteJpeg(share.Source() + QLatin1Char('/') + name, 120, 90));
            expected << name;
        }
        QDir().mkpath(share.Source() + QStringLiteral("/sub"));
        QVERIFY(ThumbFixtures::WriteBytes(share.Source() + QStringLiteral("/tune.mp3"), "x"));
        expected << QStringLiteral("sub") << QStringLiteral("tune.mp3");
        Page page;
        QVERIFY(page.List(share.Mounted(), 60000));
        QTRY_COMPARE_WITH_TIMEOUT(page.Names(), expected, 20000);
        for (int r = 0; r < 6; ++r)
            QTRY_COMPARE(page.list.Model()->Picture(r).size(), QSize(70, 53));
    }

    void fileDeletedBeforeItsThumbnailIsPassedOver()
    {
        const QString d = Dir(QStringLiteral("vanishing"));
        for (int i = 0; i < 40; ++i)
            ThumbFixtures::WriteJpeg(QStringLiteral("%1/v%2.jpg").arg(d).arg(i, 2, 10, QLatin1Char('0')), 2000, 1500);
        Page page;
        // Delete files while the listing and its second pass run.
        connect(&page.list, &ThumbBrowser::ThumbPicsUpdated, this, [&](int row, int) {
            if (row == 2)
                for (int i = 10; i < 40; i += 3)
                    QFile::remove(QStringLiteral("%1/v%2.jpg").arg(d).arg(i, 2, 10, QLatin1Char('0')));
        });
        QVERIFY(page.List(d));
        QCOMPARE(page.list.RowCount(), 40);
        QCOMPARE(page.label.text(), QStringLiteral("vanishing"));
    }
};

VARO_TEST_MAIN(TestBrowseListing)
#include "test_browselisting.moc"
