// The memory budget of thumbnail decoding: which decodes may run side by
// side, in what order waiting ones start, what a picture is estimated to
// take, and that the thumbnail maker waits on it, each medium apart.
#include "browser/fixtures/thumbfixtures.h"
#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbmaker.h"
#include "media/decode/badpictures.h"
#include "media/decode/segmentfixtures.h"
#include "platform/mediumqueue.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QImageWriter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <ctime>
#include <memory>

namespace {
constexpr qint64 MB = 1 << 20;

// The bytes of a JPEG up to its first scan: a frame header of the given
// kind and size, each component's sampling factors as (h << 4 | v), and a
// first scan over `scanComponents` components.
QByteArray JpegHead(quint8 sof, int w, int h, const QList<int>& sampling, int scanComponents,
                    int metadataBytes = 0)
{
    QByteArray b("\xFF\xD8", 2);
    if (metadataBytes > 0) {
        b += QByteArray("\xFF\xE1", 2);
        b += char((metadataBytes + 2) >> 8);
        b += char((metadataBytes + 2) & 0xFF);
        b += QByteArray(metadataBytes, '\xFF');  // marker-like bytes inside a segment
    }
    b += char(0xFF);
    b += char(sof);
    const int length = 8 + 3 * int(sampling.size());
    b += char(length >> 8);
    b += char(length & 0xFF);
    b += char(8);
    b += char(h >> 8);
    b += char(h & 0xFF);
    b += char(w >> 8);
    b += char(w & 0xFF);
    b += char(sampling.size());
    for (int c = 0; c < sampling.size(); ++c) {
        b += char(c + 1);
        b += char(sampling[c]);
        b += char(0);
    }
    b += QByteArray("\xFF\xDA\x00\x08", 4);
    b += char(scanComponents);
    return b;
}

void HoldMs(int ms)
{
    QTest::qWait(ms);
}
} // namespace

class TestDecodeBudget : public QObject {
    Q_OBJECT
    QString m_media;

private Q_SLOTS:
    void initTestCase()
    {
        ThumbFixtures::CreateSandboxCache();
        m_media = TestUtils::SandboxHome() + QStringLiteral("/media");
        QDir().mkpath(m_media);
    }

    // Decodes asked for one after the other under a budget of 400 MB: each
    // starts when it fits beside those running, and one always starts when
    // none runs.
    void admitsWhatFits_data()
    {
        QTest::addColumn<QList<qint64>>("costs");
        QTest::addColumn<QList<bool>>("admitted");
        QTest::newRow("ordinary photos all run")
            << QList<qint64>{3, 3, 3, 3, 3, 3, 3, 3} << QList<bool>{true, true, true, true, true, true, true, true};
        QTest::newRow("two 50-megapixel progressive photos, one at a time")
            << QList<qint64>{300, 300} << QList<bool>{true, false};
        QTest::newRow("larger than the budget runs, alone")
            << QList<qint64>{900, 3} << QList<bool>{true, false};
        QTest::newRow("a large one beside small ones")
            << QList<qint64>{3, 3, 300, 3} << QList<bool>{true, true, true, true};
        QTest::newRow("up to the limit and not beyond")
            << QList<qint64>{200, 200, 1} << QList<bool>{true, true, false};
    }
    void admitsWhatFits()
    {
        QFETCH(QList<qint64>, costs);
        QFETCH(QList<bool>, admitted);
        DecodeBudget budget(400 * MB);
        qint64 held = 0;
        int running = 0;
        for (int i = 0; i < costs.size(); ++i) {
            QCOMPARE(budget.TryAcquire(costs[i] * MB), admitted[i]);
            if (admitted[i]) {
                held += costs[i] * MB;
                ++running;
            }
        }
        QCOMPARE(budget.InUse(), held);
        QCOMPARE(budget.Running(), running);
        for (int i = 0; i < costs.size(); ++i)
            if (admitted[i])
                budget.Release(costs[i] * MB);
        QCOMPARE(budget.InUse(), 0);
        QVERIFY(budget.TryAcquire(900 * MB));
    }

    // Decodes of many media, each started as soon as the budget admits it
    // and ended oldest first: every one is made, and memory goes past the
    // budget by one decode at most, however many media ask. Media that all
    // answer share the budget as one medium does: never past it but for a
    // picture larger than the whole budget.
    void manyMediaGoPastTheBudgetByOneDecodeAtMost_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<bool>("silent");  // every medium seems silent while it decodes
        QTest::addColumn<QList<qint64>>("costs");  // each medium's decodes, in order
        for (const bool silent : {true, false}) {
            const char* how = silent ? ", silent" : ", answering";
            QTest::addRow("thirty 48-megapixel progressive photos on ten media%s", how)
                << 10 << silent << QList<qint64>{151, 151, 151};
            QTest::addRow("thirty on one disk%s", how) << 1 << silent << QList<qint64>(30, 151);
            QTest::addRow("pictures larger than the budget on four media%s", how)
                << 4 << silent << QList<qint64>{900, 3, 900};
            QTest::addRow("ordinary photos on ten media%s", how) << 10 << silent << QList<qint64>(12, 3);
            QTest::addRow("a large one among small ones on three media%s", how)
                << 3 << silent << QList<qint64>{3, 300, 3, 3};
        }
    }
    void manyMediaGoPastTheBudgetByOneDecodeAtMost()
    {
        QFETCH(int, media);
        QFETCH(bool, silent);
        QFETCH(QList<qint64>, costs);
        const qint64 limit = 320 * MB;
        DecodeBudget budget(limit, [silent](const QString&) { return silent; });
        QList<int> next(media, 0);  // each medium's first decode not started
        QList<std::pair<int, qint64>> running;  // medium, cost; oldest first
        const qint64 largest = *std::max_element(costs.begin(), costs.end()) * MB;
        qint64 peak = 0;
        int made = 0;
        while (made < media * int(costs.size())) {
            for (int m = 0; m < media; ++m) {
                const QString medium = QStringLiteral("medium %1").arg(m);
                while (next[m] < costs.size() && budget.TryAcquire(costs[next[m]] * MB, medium))
                    running.append({m, costs[next[m]++] * MB});
            }
            peak = qMax(peak, budget.InUse());
            const qint64 bound = silent || largest > limit ? limit + largest : limit;
            QVERIFY2(budget.InUse() <= bound, qPrintable(QString::number(budget.InUse() / MB)));
            QVERIFY(!running.isEmpty());  // nothing waits for ever
            const auto [m, cost] = running.takeFirst();
            budget.Release(cost, QStringLiteral("medium %1").arg(m));
            ++made;
        }
        QCOMPARE(budget.InUse(), 0);
        QCOMPARE(budget.Overdraft(), 0);
        qInfo("peak %lld MB", peak / MB);
    }

    // Waiting decodes start in the order they asked: a small one does not
    // overtake a large one that waits for room (it would starve); a
    // cancelled waiter gives up its turn.
    void waitersStartInOrderAndCancelLeavesTheQueue()
    {
        DecodeBudget budget(400 * MB);
        QVERIFY(budget.TryAcquire(300 * MB));
        std::atomic<bool> keep{false}, cancel{false};
        std::atomic<int> largeIn{0}, smallIn{0}, cancelledOut{0};
        std::unique_ptr<QThread> large(QThread::create([&] {
            if (budget.Acquire(300 * MB, keep))
                largeIn = 1;
        }));
        large->start();
        QTRY_COMPARE(budget.Waiting(), 1);
        std::unique_ptr<QThread> gone(QThread::create([&] {
            cancelledOut = budget.Acquire(500 * MB, cancel) ? 2 : 1;
        }));
        gone->start();
        QTRY_COMPARE(budget.Waiting(), 2);
        std::unique_ptr<QThread> small(QThread::create([&] {
            if (budget.Acquire(3 * MB, keep))
                smallIn = 1;
        }));
        small->start();
        QTRY_COMPARE(budget.Waiting(), 3);
        HoldMs(50);
        QCOMPARE(int(smallIn), 0);  // it would fit, but its turn has not come

        budget.Release(300 * MB);
        QTRY_COMPARE(int(largeIn), 1);
        HoldMs(50);
        QCOMPARE(int(cancelledOut), 0);  // 500 MB waits while the large one runs
        QCOMPARE(int(smallIn), 0);
        cancel = true;
        budget.WakeAll();
        QTRY_COMPARE(int(cancelledOut), 1);
        QTRY_COMPARE(int(smallIn), 1);  // behind the cancelled one, and it fits
        QVERIFY(large->wait(5000) && gone->wait(5000) && small->wait(5000));
        QCOMPARE(budget.InUse(), 303 * MB);
        QCOMPARE(budget.Running(), 2);
        QCOMPARE(budget.Waiting(), 0);
    }

    // What decoding a JPEG holds, from its header: a progressive or
    // multi-scan picture keeps two bytes for each sample of each component,
    // a sequential one a few rows.
    void estimatesJpegsFromTheirHeaders_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<double>("bytesPerPixel");  // -1: not a JPEG
        const int w = 8660, h = 5774;
        QTest::newRow("progressive, full colour resolution")
            << JpegHead(0xC2, w, h, {0x11, 0x11, 0x11}, 1) << 6.0;
        QTest::newRow("progressive, colour at a quarter")
            << JpegHead(0xC2, w, h, {0x22, 0x11, 0x11}, 1) << 3.0;
        QTest::newRow("progressive, grey") << JpegHead(0xC2, w, h, {0x11}, 1) << 2.0;
        QTest::newRow("sequential in separate scans")
            << JpegHead(0xC0, w, h, {0x11, 0x11, 0x11}, 1) << 6.0;
        QTest::newRow("sequential, one scan") << JpegHead(0xC0, w, h, {0x22, 0x11, 0x11}, 3) << 0.0;
        QTest::newRow("after 60 KB of metadata")
            << JpegHead(0xC2, w, h, {0x11, 0x11, 0x11}, 1, 60000) << 6.0;
        // Two stray bytes before the frame header: libjpeg passes over them
        // and decodes the picture, so the estimate must see it too.
        const QByteArray head = JpegHead(0xC2, w, h, {0x11, 0x11, 0x11}, 1);
        QTest::newRow("stray bytes before the frame")
            << head.left(2) + QByteArray("\x00\x00", 2) + head.mid(2) << 6.0;
        QTest::newRow("a megabyte of stray bytes before the frame")
            << head.left(2) + QByteArray(1 << 20, '\0') + head.mid(2) << 6.0;
        // A start-of-image marker and then nothing, as a preallocated file
        // is: the search gives up long before the end.
        QTest::newRow("5 MB of nothing after the start") << head.left(2) + QByteArray(5 << 20, '\0') << -1.0;
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n") << -1.0;
        QTest::newRow("cut before the frame") << JpegHead(0xC2, w, h, {0x11}, 1, 60000).left(3000) << -1.0;
    }
    void estimatesJpegsFromTheirHeaders()
    {
        QFETCH(QByteArray, head);
        QFETCH(double, bytesPerPixel);
        const qint64 estimate = DecodeBudget::EstimateJpeg(head);
        if (bytesPerPixel < 0) {
            QCOMPARE(estimate, -1);
            return;
        }
        const double pixels = 8660.0 * 5774.0;
        // Besides the coefficients: the picture scaled by 1/8 and a little more.
        QVERIFY2(estimate >= bytesPerPixel * pixels && estimate <= bytesPerPixel * pixels + 12 * MB,
                 qPrintable(QString::number(estimate)));
    }

    // Files: a progressive JPEG as Qt writes it, and others.
    void estimatesFiles()
    {
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString progressive = m_media + QStringLiteral("/progressive.jpg");
        QImageWriter writer(progressive, "jpg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(img));
        const QString baseline = m_media + QStringLiteral("/baseline.jpg");
        QVERIFY(img.save(baseline, "JPG"));
        const QString png = m_media + QStringLiteral("/whole.png");
        QVERIFY(img.save(png, "PNG"));
        const qint64 pixels = 1600 * 1200;
        const qint64 p = DecodeBudget::Estimate(progressive, QStringLiteral("image"));
        QVERIFY2(p >= 3 * pixels, qPrintable(QString::number(p)));
        QVERIFY(DecodeBudget::Estimate(baseline, QStringLiteral("image")) < p / 2);
        // A file whose size cannot be told is charged as the whole budget,
        // so it never runs beside others on a guess.
        const qint64 large = DecodeBudget::Shared().Limit();
        QCOMPARE(DecodeBudget::Estimate(m_media + QStringLiteral("/missing.jpg"), QStringLiteral("image")), large);
        const QString noFrame = m_media + QStringLiteral("/noframe.jpg");
        QVERIFY(ThumbFixtures::WriteBytes(noFrame, JpegHead(0xC2, 100, 100, {0x11}, 1, 6000).left(3000)));
        QCOMPARE(DecodeBudget::Estimate(noFrame, QStringLiteral("image")), large);
        const QString scribble = m_media + QStringLiteral("/scribble.png");
        QVERIFY(ThumbFixtures::WriteBytes(scribble, "not a picture at all"));
        QCOMPARE(DecodeBudget::Estimate(scribble, QStringLiteral("image")), large);
        // A text named like a Photoshop file declares sizes no picture has:
        // charged as unknown, never as a sum that overflowed.
        const QString notes = m_media + QStringLiteral("/notes.psd");
        QVERIFY(ThumbFixtures::WriteBytes(notes, "Draft notes:\n ~~~~~~~~~~~~~~~~~~~~~~~~\n"
                                                 "saved under the wrong name.\n"));
        QCOMPARE(DecodeBudget::Estimate(notes, QStringLiteral("image")), large);
        QVERIFY(DecodeBudget::Estimate(m_media + QStringLiteral("/clip.avi"), QStringLiteral("video")) > 0);
        // A start-of-image marker and then a gigabyte of nothing: the search
        // reads a few megabytes in pieces, and the decoder refuses the file
        // after the same search, so it is charged as next to nothing.
        const QString preallocated = m_media + QStringLiteral("/preallocated.jpg");
        QVERIFY(ThumbFixtures::WriteBytes(preallocated, QByteArray("\xFF\xD8", 2)));
        QVERIFY(QFile::resize(preallocated, qint64(1) << 30));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(preallocated); });
        // This thread's time alone: the process's other threads may be busy
        // meanwhile. Reading the whole gigabyte costs over a second of it.
        const auto threadCpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const double cpu = threadCpu();
        const qint64 cost = DecodeBudget::Estimate(preallocated, QStringLiteral("image"));
        const double spent = threadCpu() - cpu;
        QVERIFY2(cost < 4 * MB, qPrintable(QString::number(cost)));
        QVERIFY2(spent < 0.5, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
    }

    // A thumbnail's decode holds at its peak no more than the budget charges
    // for it (beside what any step of the process holds for a moment),
    // whatever segments its header carries.
    void estimateCoversWhatTheDecodeHolds_data()
    {
        QTest::addColumn<int>("segments"); // APP1 segments of 64 KB after the start
        QTest::newRow("progressive photo") << 0;
        QTest::newRow("progressive photo after 16383 APP1 segments of 64 KB") << 16383;
    }
    void estimateCoversWhatTheDecodeHolds()
    {
        QFETCH(int, segments);
        const QByteArray photo = BadPictures::JpegBytes(BadPictures::NoisePicture(1600, 1200), true);
        const QString honest = m_media + QStringLiteral("/honest.jpg");
        const QString path = m_media + QStringLiteral("/segments.jpg");
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(honest);
        });
        QVERIFY(ThumbFixtures::WriteBytes(honest, photo));
        QVERIFY(SegmentFixtures::WriteAfterSegments(path, photo, 0xE1, 65533, segments, true));
        // Once before, so the decoder's code and tables are already in.
        QVERIFY(!PictureDecoder::DecodeSmall(honest, 70).IsNull());
        const qint64 estimate = DecodeBudget::Estimate(path, QStringLiteral("image"));
        const auto [thumb, cpu, peak] = BadPictures::Measure([&] { return PictureDecoder::DecodeSmall(path, 70); });
        QVERIFY(!thumb.IsNull());
        qInfo("charged %.1f MB, grew by %.1f MB", double(estimate) / MB, peak);
        QVERIFY2(peak * MB < estimate + 16 * MB, qPrintable(QStringLiteral("grew by %1 MB").arg(peak)));
    }

    // A PNG or TIFF thumbnail is read by rows at its fraction: it is charged
    // that small picture and a band of rows, not the canvas, and still
    // covers what its decode holds.
    void rowKindsChargedTheirThumbnail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("interlaced");
        QTest::newRow("png") << QStringLiteral("scan.png") << QByteArray("png") << false;
        QTest::newRow("interlaced png") << QStringLiteral("scan-interlaced.png") << QByteArray("png") << true;
        QTest::newRow("tiff") << QStringLiteral("scan.tif") << QByteArray("tiff") << false;
    }
    void rowKindsChargedTheirThumbnail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, interlaced);
        QImage scan(4000, 3000, QImage::Format_RGB32);
        scan.fill(QColor(200, 190, 170));
        const QString path = m_media + QLatin1Char('/') + name;
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        if (interlaced) {
            const QString flat = path + QStringLiteral(".flat.png");
            QVERIFY(scan.save(flat, "PNG"));
            QCOMPARE(QProcess::execute(QStringLiteral("convert"), {flat, QStringLiteral("-interlace"),
                                                                   QStringLiteral("PNG"), path}),
                     0);
            QFile::remove(flat);
        } else {
            QVERIFY(scan.save(path, format.constData()));
        }
        scan = QImage();
        const qint64 canvas = 4000 * 3000 * 4;
        QVERIFY(!PictureDecoder::DecodeSmall(path, 70).IsNull());
        const qint64 estimate = DecodeBudget::Estimate(path, QStringLiteral("image"));
        QVERIFY2(estimate < canvas / 3, qPrintable(QString::number(estimate)));
        const auto [thumb, cpu, peak] = BadPictures::Measure([&] { return PictureDecoder::DecodeSmall(path, 70); });
        QVERIFY(!thumb.IsNull());
        QVERIFY2(peak * MB < estimate + 16 * MB, qPrintable(QStringLiteral("grew by %1 MB").arg(peak)));
    }

    // A share that stopped answering in the middle of its photos keeps what
    // their decodes took. Another medium's decodes still start: the first at
    // once, the next when it fits or that one is done; the share's own wait
    // for memory, and starts in the order each medium asked.
    void aSilentMediumLeavesOthersGoing()
    {
        const QString share = QStringLiteral("share"), local = QStringLiteral("local");
        DecodeBudget budget(320 * MB, [&share](const QString& medium) { return medium == share; });
        for (int i = 0; i < 8; ++i)
            QVERIFY(budget.TryAcquire(36 * MB, share));
        std::atomic<bool> stop{false};
        std::atomic<int> shareIn{0}, largeIn{0}, smallIn{0};
        std::unique_ptr<QThread> shareNext(QThread::create([&] {
            shareIn = budget.Acquire(36 * MB, stop, share) ? 1 : 2;
        }));
        shareNext->start();
        std::unique_ptr<QThread> large, small;
        // A failed check leaves no waiter behind.
        const auto end = qScopeGuard([&] {
            stop = true;
            budget.WakeAll();
            for (QThread* t : {shareNext.get(), large.get(), small.get()})
                if (t)
                    t->wait(5000);
        });
        QTRY_COMPARE(budget.Waiting(), 1);
        large.reset(QThread::create([&] {
            largeIn = budget.Acquire(100 * MB, stop, local) ? 1 : 2;
        }));
        large->start();
        QTRY_COMPARE(int(largeIn), 1);
        QVERIFY(!budget.TryAcquire(3 * MB, local));
        small.reset(QThread::create([&] {
            smallIn = budget.Acquire(3 * MB, stop, local) ? 1 : 2;
        }));
        small->start();
        QTRY_COMPARE(budget.Waiting(), 2);
        HoldMs(50);
        QCOMPARE(int(smallIn), 0);  // past the budget beside the large one
        budget.Release(100 * MB, local);
        QTRY_COMPARE(int(smallIn), 1);
        budget.Release(3 * MB, local);
        QCOMPARE(int(shareIn), 0);
        QCOMPARE(budget.InUse(), 288 * MB);

        for (int i = 0; i < 8; ++i)
            budget.Release(36 * MB, share);
        QTRY_COMPARE(int(shareIn), 1);
        budget.Release(36 * MB, share);
        QVERIFY(shareNext->wait(5000) && large->wait(5000) && small->wait(5000));
        QCOMPARE(budget.InUse(), 0);
        QCOMPARE(budget.Running(), 0);
        QVERIFY(budget.TryAcquire(900 * MB, local));
    }

    // A share that stopped answering in a decode larger than the whole
    // budget holds the overdraft and starts nothing beside it: the other
    // media have the whole budget, and a second silent medium cannot take
    // the overdraft too.
    void aSilentMediumPastTheBudgetLeavesTheBudgetToOthers()
    {
        DecodeBudget budget(320 * MB);
        const QString share = QStringLiteral("share"), other = QStringLiteral("other share");
        const QString local = QStringLiteral("local");
        QVERIFY(budget.TryAcquire(900 * MB, share));
        QCOMPARE(budget.Overdraft(), 900 * MB);
        QVERIFY(!budget.TryAcquire(3 * MB, share));
        for (int i = 0; i < 3; ++i)
            QVERIFY(budget.TryAcquire(100 * MB, local));
        QVERIFY(!budget.TryAcquire(100 * MB, local));
        QVERIFY(!budget.TryAcquire(400 * MB, other));
        QVERIFY(budget.TryAcquire(20 * MB, other));
        budget.Release(100 * MB, local);
        QVERIFY(budget.TryAcquire(100 * MB, local));
        QCOMPARE(budget.InUse(), 1220 * MB);

        budget.Release(900 * MB, share);
        QCOMPARE(budget.Overdraft(), 0);
        for (int i = 0; i < 3; ++i)
            budget.Release(100 * MB, local);
        budget.Release(20 * MB, other);
        QCOMPARE(budget.InUse(), 0);
        QCOMPARE(budget.Running(), 0);
    }

    // On a real share that stops answering in the middle of its photos:
    // their decodes hold nearly all of the budget, and a photo of the local
    // disk is made all the same.
    void stalledShareKeepsOnlyItsOwnPhotosWaiting()
    {
        TestUtils::StalledShare share(64 << 10);  // past the headers, reads are held
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QImage noise(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 251, (x ^ y) % 256));
        const auto writeProgressive = [&noise](const QString& path) {
            QImageWriter writer(path, "jpg");
            writer.setProgressiveScanWrite(true);
            return writer.write(noise);
        };
        const int held = ThumbMaker::ThreadsPerMedium();
        QVector<ThumbJob> shareJobs;
        for (int i = 0; i < held; ++i) {
            const QString name = QStringLiteral("/far%1.jpg").arg(i);
            QVERIFY(writeProgressive(share.Source() + name));
            shareJobs.append({i, share.Mounted() + name, QStringLiteral("image")});
        }
        const QString near = m_media + QStringLiteral("/near.jpg");
        QVERIFY(writeProgressive(near));
        QVERIFY(QFileInfo(near).size() > 2 * (64 << 10));
        const qint64 cost = DecodeBudget::Estimate(near, QStringLiteral("image"));
        // The share's decodes fit; one more photo does not.
        DecodeBudget budget(held * cost + cost / 2);
        ThumbMaker maker(budget);
        QSignalSpy made(&maker, &ThumbMaker::thumbnailMade);
        TestUtils::ShareWatchdog watchdog(share, 25000);
        maker.Start(shareJobs, held + 1);
        QTRY_COMPARE_WITH_TIMEOUT(budget.Running(), held, 10000);
        QTest::qWait(200);
        QCOMPARE(made.size(), 0);  // their reads are held

        maker.Add({{held, near, QStringLiteral("image")}});
        QTRY_COMPARE_WITH_TIMEOUT(made.size(), 1, 15000);
        QVERIFY2(!watchdog.Fired(), "the local photo waited for the share");
        QCOMPARE(made[0][3].toString(), near);
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(made.size(), held + 1, 20000);
    }

    // The maker decodes only what the budget admits: with the whole budget
    // held elsewhere its pass waits, and goes on once it is released; a
    // cancelled pass stops waiting.
    void makerWaitsForTheBudget()
    {
        const QString silentShare = QStringLiteral("a silent share");
        DecodeBudget budget(64 * MB, [&silentShare](const QString& medium) { return medium == silentShare; });
        ThumbMaker maker(budget);
        QSignalSpy made(&maker, &ThumbMaker::thumbnailMade);
        QSignalSpy finished(&maker, &ThumbMaker::passFinished);
        QVector<ThumbJob> jobs;
        for (int i = 0; i < 4; ++i) {
            const QString path = m_media + QStringLiteral("/wait%1.jpg").arg(i);
            QVERIFY(ThumbFixtures::WriteJpeg(path, 400, 300));
            jobs.append({i, path, QStringLiteral("image")});
        }
        // Held by decodes of the same disk as the photos.
        const QString disk = Platform::MediumOf(jobs[0].path);
        QVERIFY(budget.TryAcquire(64 * MB, disk));
        maker.Start(jobs, 4);
        QTRY_VERIFY(budget.Waiting() > 0);
        HoldMs(100);
        QCOMPARE(made.size(), 0);
        budget.Release(64 * MB, disk);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(made.size(), 4);
        for (const QVariantList& m : std::as_const(made))
            QCOMPARE(m[4].value<QImage>().size(), QSize(70, 53));
        QCOMPARE(budget.Running(), 0);

        QVERIFY(budget.TryAcquire(64 * MB, disk));
        for (ThumbJob& job : jobs)
            job.path.replace(QStringLiteral("/wait"), QStringLiteral("/wait-again"));
        for (const ThumbJob& job : std::as_const(jobs))
            QVERIFY(ThumbFixtures::WriteJpeg(job.path, 400, 300));
        maker.Start(jobs, 4);
        QTRY_VERIFY(budget.Waiting() > 0);
        maker.Cancel();
        QTRY_COMPARE(budget.Waiting(), 0);
        budget.Release(64 * MB, disk);
        HoldMs(100);
        QCOMPARE(made.size(), 4);
        QCOMPARE(finished.size(), 1);

        // Held by decodes of another medium (a share that stopped
        // answering): the photos of this disk are made all the same.
        QVERIFY(budget.TryAcquire(64 * MB, QStringLiteral("a silent share")));
        for (ThumbJob& job : jobs)
            job.path.replace(QStringLiteral("/wait-again"), QStringLiteral("/beside"));
        for (const ThumbJob& job : std::as_const(jobs))
            QVERIFY(ThumbFixtures::WriteJpeg(job.path, 400, 300));
        maker.Start(jobs, 4);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(made.size(), 8);
        budget.Release(64 * MB, QStringLiteral("a silent share"));
        QCOMPARE(budget.Running(), 0);
    }
};

VARO_TEST_GUI_MAIN(TestDecodeBudget)
#include "test_decodebudget.moc"
