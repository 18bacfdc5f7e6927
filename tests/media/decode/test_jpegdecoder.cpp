// JPEGs of every coding a photo program writes open whole, however flat or
// cheaply coded: progressive at full colour resolution, arithmetic-coded,
// large blank canvases and pages, CMYK and YCCK. And a decode that costs
// time stops soon after nobody wants it, whatever kind of JPEG it is.
#include "badpictures.h"
#include "jpegfixtures.h"
#include "media/view/fileprops.h"
#include "media/decode/picturedecoder.h"
#include "segmentfixtures.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using JpegFixtures::Colour;
using JpegFixtures::Options;
using SegmentFixtures::Segment;

Q_DECLARE_METATYPE(JpegFixtures::Options)
Q_DECLARE_METATYPE(PictureFailure)

namespace {

// The pictures the fixtures show, by name: the colour at (x, y) of a
// `w` by `h` picture.
QRgb ColourAt(const QString& picture, QRgb flat, int x, int y, int w, int h)
{
    if (picture == QLatin1String("smooth"))
        return qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 96);
    if (picture == QLatin1String("gradient")) {
        const int v = x * 255 / (w - 1);
        return qRgb(v, v, v);
    }
    if (picture == QLatin1String("halves"))
        return x < w / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220);
    return flat;
}

bool Near(QRgb got, QRgb want, int tolerance)
{
    return qAbs(qRed(got) - qRed(want)) <= tolerance && qAbs(qGreen(got) - qGreen(want)) <= tolerance
        && qAbs(qBlue(got) - qBlue(want)) <= tolerance;
}

// Runs `decode` on a thread of its own and cancels it once it has spent a
// tenth of a second of CPU: the CPU seconds it went on for after that (none
// when it had ended first).
double CpuAfterCancel(const std::function<DecodedPicture()>& decode, DecodedPicture* result = nullptr,
                      bool* endedFirst = nullptr)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    DecodedPicture pic;
    const double start = BadPictures::CpuSeconds();
    std::thread thread([&] {
        const PictureDecoder::CancelScope scope(&stop);
        pic = decode();
        done = true;
    });
    while (!done && BadPictures::CpuSeconds() - start < 0.1)
        QThread::msleep(2);
    const bool ended = done;
    const double told = BadPictures::CpuSeconds();
    stop = true;
    thread.join();
    if (result)
        *result = pic;
    if (endedFirst)
        *endedFirst = ended;
    return ended ? 0.0 : BadPictures::CpuSeconds() - told;
}

} // namespace

class TestJpegDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Each picture is decoded full, fitted into a view and as a thumbnail,
    // and shows its colours where they belong.
    void validPicturesOpenWhole_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QRgb>("flat");
        const auto make = [](int w, int h, Colour colour, int luma, bool progressive, bool arithmetic,
                             int quality = 90) {
            Options o;
            o.width = w;
            o.height = h;
            o.colour = colour;
            o.lumaH = o.lumaV = luma;
            o.progressive = progressive;
            o.arithmetic = arithmetic;
            o.quality = quality;
            return o;
        };
        const QRgb white = qRgb(255, 255, 255);
        const QRgb orange = qRgb(230, 140, 40);
        QTest::newRow("progressive, full colour resolution, smooth, 144 MB of coefficients")
            << make(6000, 4000, Colour::Rgb, 1, true, false, 92) << "smooth" << white;
        QTest::newRow("blank progressive canvas of 48 MP")
            << make(8000, 6000, Colour::Rgb, 2, true, false) << "flat" << white;
        QTest::newRow("arithmetic, one colour, baseline")
            << make(3000, 2000, Colour::Rgb, 2, false, true) << "flat" << orange;
        QTest::newRow("arithmetic, one colour, progressive")
            << make(3000, 2000, Colour::Rgb, 2, true, true) << "flat" << orange;
        QTest::newRow("arithmetic, grey gradient, progressive")
            << make(3000, 2000, Colour::Grey, 1, true, true) << "gradient" << white;
        QTest::newRow("greyscale progressive blank page of 100 MP")
            << make(10000, 10000, Colour::Grey, 1, true, false) << "flat" << white;
        Options cmyk = make(640, 480, Colour::Cmyk, 1, false, false);
        QTest::newRow("CMYK with Adobe's marker") << cmyk << "halves" << white;
        cmyk.progressive = true;
        QTest::newRow("CMYK with Adobe's marker, progressive") << cmyk << "halves" << white;
        Options ycck = make(640, 480, Colour::Ycck, 2, false, false);
        QTest::newRow("YCCK with Adobe's marker") << ycck << "halves" << white;
        cmyk.progressive = false;
        cmyk.adobe = false;
        QTest::newRow("CMYK without Adobe's marker") << cmyk << "halves" << white;
    }
    void validPicturesOpenWhole()
    {
        QFETCH(Options, options);
        QFETCH(QString, picture);
        QFETCH(QRgb, flat);
        const int w = options.width, h = options.height;
        const QString path = m_dir.filePath(QStringLiteral("valid.jpg"));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        {
            const QByteArray bytes = JpegFixtures::Encode(
                options, picture == QLatin1String("flat")
                             ? JpegFixtures::Flat(options, flat)
                             : JpegFixtures::Painted(options, [&](int x, int y) {
                                   return ColourAt(picture, flat, x, y, w, h);
                               }));
            QVERIFY(!bytes.isEmpty());
            QVERIFY(ViewFixtures::WriteAll(path, bytes));
        }
        const QSize size(w, h);
        const auto check = [&](const char* how, const DecodedPicture& pic) {
            if (pic.IsNull() || pic.fullSize != size) {
                qWarning() << how << "failure" << int(pic.failure) << "size" << pic.fullSize;
                return false;
            }
            const QImage& img = pic.image;
            for (const QPointF at : {QPointF(0.1, 0.2), QPointF(0.3, 0.7), QPointF(0.6, 0.5), QPointF(0.85, 0.8)}) {
                const int x = int(at.x() * w), y = int(at.y() * h);
                QRgb want = ColourAt(picture, flat, x, y, w, h);
                if (options.colour == Colour::Grey)
                    want = qRgb(qGray(want), qGray(want), qGray(want));
                const QRgb got = img.pixel(int(at.x() * img.width()), int(at.y() * img.height()));
                if (!Near(got, want, 12)) {
                    qWarning() << how << "at" << at << "got" << Qt::hex << got << "wanted" << want;
                    return false;
                }
            }
            return true;
        };
        QVERIFY(check("full", PictureDecoder::Decode(path)));
        QVERIFY(check("fitted", PictureDecoder::Decode(path, QSize(1600, 1000))));
        const DecodedPicture thumb = PictureDecoder::DecodeSmall(path, 256);
        QVERIFY(check("thumbnail", thumb));
        QVERIFY(qMax(thumb.image.width(), thumb.image.height()) < qMax(w, h) || qMax(w, h) <= 256);
    }

    // A decode that costs time, of each kind, stops within half a second of
    // CPU of its cancel, and says it was cancelled.
    void costlyDecodesStopWhenCancelled_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("CMYK photo, progressive") << "cmyk";
        QTest::newRow("arithmetic data claiming 20000 x 20000") << "arithmetic liar";
        QTest::newRow("greyscale progressive blank page of 100 MP") << "page";
    }
    void costlyDecodesStopWhenCancelled()
    {
        QFETCH(QString, fixture);
        const QString path = m_dir.filePath(QStringLiteral("costly.jpg"));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        if (fixture == QLatin1String("cmyk")) {
            Options o;
            o.width = 4000;
            o.height = 3000;
            o.colour = Colour::Cmyk;
            o.lumaH = o.lumaV = 1;
            o.progressive = true;
            o.quality = 95;
            auto* rng = QRandomGenerator::global();
            QVERIFY(ViewFixtures::WriteAll(path, JpegFixtures::Encode(o, [&](int, uchar* row) {
                rng->fillRange(reinterpret_cast<quint32*>(row), o.width);
            })));
        } else if (fixture == QLatin1String("arithmetic liar")) {
            const QByteArray small = ViewFixtures::Jpeg(ViewFixtures::Noise(64, 64));
            const QByteArray arithmetic = BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic")});
            QVERIFY(!arithmetic.isEmpty());
            QVERIFY(ViewFixtures::WriteAll(path, BadPictures::ClaimSize(arithmetic, 20000, 20000)));
        } else {
            Options o;
            o.width = o.height = 10000;
            o.colour = Colour::Grey;
            o.lumaH = o.lumaV = 1;
            o.progressive = true;
            QVERIFY(ViewFixtures::WriteAll(path, JpegFixtures::Encode(o, JpegFixtures::Flat(o, qRgb(250, 250, 250)))));
        }
        DecodedPicture pic;
        bool finishedFirst = false;
        const double after = CpuAfterCancel([&] { return PictureDecoder::Decode(path); }, &pic, &finishedFirst);
        QVERIFY2(!finishedFirst, "the decode ended before it could be cancelled");
        QCOMPARE(pic.failure, PictureFailure::Cancelled);
        QVERIFY2(after < 0.5, qPrintable(QStringLiteral("%1 s of CPU after the cancel").arg(after)));
    }

    // Segments the program does not read, however many, cost what their
    // bytes are worth: a photo after them opens as it does alone, in a few
    // times its own time (or, for a gigabyte of them, in time for their
    // bytes alone), with the memory of the picture, and its decode stops
    // soon after a cancel.
    void manySegmentsCostOnlyTheirBytes_data()
    {
        QTest::addColumn<int>("marker");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sparse"); // each body a hole in the file
        QTest::newRow("131072 empty APP1 segments") << 0xE1 << 0 << 131072 << false;
        QTest::newRow("131072 empty comments") << 0xFE << 0 << 131072 << false;
        QTest::newRow("16383 APP1 segments of 64 KB") << 0xE1 << 65533 << 16383 << true;
    }
    void manySegmentsCostOnlyTheirBytes()
    {
        QFETCH(int, marker);
        QFETCH(int, bodyBytes);
        QFETCH(int, count);
        QFETCH(bool, sparse);
        const QByteArray photo = BadPictures::JpegBytes(BadPictures::NoisePicture(640, 400), false);
        const QString honestPath = m_dir.filePath(QStringLiteral("honest.jpg"));
        const QString path = m_dir.filePath(QStringLiteral("segments.jpg"));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(honestPath);
        });
        QVERIFY(ViewFixtures::WriteAll(honestPath, photo));
        QVERIFY(SegmentFixtures::WriteAfterSegments(path, photo, marker, bodyBytes, count, sparse));
        const auto fitted = [](const QString& file) { return PictureDecoder::Decode(file, QSize(320, 200)); };
        const auto [honest, honestCpu, honestPeak] = BadPictures::Measure([&] { return fitted(honestPath); });
        QVERIFY(!honest.IsNull());
        const auto [pic, cpu, peak] = BadPictures::Measure([&] { return fitted(path); });
        // Their bytes: read twice (weighed, then decoded) at a gigabyte in
        // a fraction of a second.
        const qint64 bytes = QFileInfo(path).size();
        const double allowed = qMax(0.5, 10 * honestCpu) + 2.0 * double(bytes) / (qint64(1) << 30);
        qInfo("%.3f s of CPU (the photo alone %.3f s), %.0f MB at the peak", cpu, honestCpu, peak);
        QVERIFY2(cpu < allowed, qPrintable(QStringLiteral("%1 s of CPU, allowed %2 s").arg(cpu).arg(allowed)));
        QVERIFY2(peak < 300, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
        QCOMPARE(pic.fullSize, honest.fullSize);
        QVERIFY(pic.image == honest.image);
        const double after = CpuAfterCancel([&] { return PictureDecoder::Decode(path); });
        QVERIFY2(after < 0.5, qPrintable(QStringLiteral("%1 s of CPU after the cancel").arg(after)));
    }

    // Metadata as cameras and editors write it, beside the picture: XMP in
    // an APP1 segment before the EXIF one, an EXIF segment of 60 KB whose
    // orientation entry lies at its far end, an ICC profile split over
    // three APP2 segments. The photo still stands upright, with its rows.
    void photoWithMetadataStandsUpright()
    {
        QImage picture = ViewFixtures::HalfAndHalf(640, 400);
        picture.setDotsPerMeterX(qRound(300 / 0.0254));
        picture.setDotsPerMeterY(qRound(300 / 0.0254));
        const QByteArray photo = ViewFixtures::Jpeg(picture);
        const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29)
            + "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
        // Big-endian TIFF: the first directory far into the segment, after
        // what a maker's notes would hold.
        const quint32 ifd = 60000;
        QByteArray tiff = QByteArray("MM\0*", 4) + ViewFixtures::Bytes({int(ifd >> 24), int(ifd >> 16), int(ifd >> 8), int(ifd)});
        tiff += QByteArray(int(ifd) - tiff.size(), '\x5A');
        tiff += ViewFixtures::Bytes({0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0});
        const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
        QVERIFY(exif.size() > 60000 && exif.size() < 65533);
        QByteArray icc;
        for (int part = 1; part <= 3; ++part)
            icc += Segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(part) + char(3) + QByteArray(50000, char(part)));
        const QString path = m_dir.filePath(QStringLiteral("metadata.jpg"));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        // After the JFIF segment, which carries the resolution.
        const qsizetype afterJfif = 4 + ((uchar(photo[4]) << 8) | uchar(photo[5]));
        QCOMPARE(photo.mid(2, 2), QByteArray("\xFF\xE0", 2));
        QVERIFY(ViewFixtures::WriteAll(path, photo.left(afterJfif) + Segment(0xE1, xmp) + Segment(0xE1, exif) + icc
                                              + photo.mid(afterJfif)));
        for (const QSize fit : {QSize(), QSize(200, 320)}) {
            const DecodedPicture pic = PictureDecoder::Decode(path, fit);
            QVERIFY(!pic.IsNull());
            QCOMPARE(pic.fullSize, QSize(400, 640));
            const QImage& img = pic.image;
            QVERIFY(ViewFixtures::Reddish(img.pixel(img.width() / 2, img.height() / 8)));
            QVERIFY(ViewFixtures::Bluish(img.pixel(img.width() / 2, img.height() * 7 / 8)));
            const PropRows rows = FileProps::PictureRows(path, QStringLiteral("JPEG"), pic.fullSize, pic.resolution,
                                                         pic.depth);
            QVERIFY(rows.contains(PropRow{QStringLiteral("Pixels: "), QStringLiteral("400 x 640")}));
            QVERIFY(rows.contains(PropRow{QStringLiteral("Resolution:"), QStringLiteral("300")}));
            QVERIFY(rows.contains(PropRow{QStringLiteral("Color Depth:"), QStringLiteral("32")}));
        }
    }

    // After a scan, libjpeg searches for the next marker through whatever
    // follows. A file whose data stops and gigabytes of nothing follow ends
    // within a second of CPU, as it does when cut where its data stops: the
    // scans read so far make the picture, or it is damaged.
    void nothingAfterTheDataEndsSoon_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<qint64>("fileSize"); // the rest a hole
        const qint64 GB = qint64(1) << 30;
        const QByteArray progressive = BadPictures::JpegBytes(BadPictures::NoisePicture(800, 600), true);
        const qsizetype first = progressive.indexOf(QByteArray("\xFF\xDA", 2));
        const qsizetype second = progressive.indexOf(QByteArray("\xFF\xDA", 2), first + 2);
        QVERIFY(first > 0 && second > first);
        QTest::newRow("progressive photo's first scan, 1 GB") << progressive.left(second) << GB;
        // Within a scan, the search is for the next restart marker.
        const QByteArray restarts = BadPictures::Jpegtran(BadPictures::JpegBytes(BadPictures::NoisePicture(800, 600), false),
                                                          {QStringLiteral("-restart"), QStringLiteral("1")});
        const qsizetype rst = restarts.indexOf(QByteArray("\xFF\xD3", 2), restarts.indexOf(QByteArray("\xFF\xDA", 2)));
        QVERIFY(rst > 0);
        QTest::newRow("photo with restart markers, cut after its fourth, 4 GB") << restarts.left(rst + 2) << 4 * GB;
    }
    void nothingAfterTheDataEndsSoon()
    {
        QFETCH(QByteArray, cut);
        QFETCH(qint64, fileSize);
        const QString cutPath = m_dir.filePath(QStringLiteral("cut.jpg"));
        const QString path = m_dir.filePath(QStringLiteral("padded.jpg"));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(cutPath);
        });
        QVERIFY(ViewFixtures::WriteAll(cutPath, cut));
        QVERIFY(BadPictures::SparseFile(path, cut, fileSize));
        const QList<std::function<DecodedPicture(const QString&)>> decodes = {
            [](const QString& file) { return PictureDecoder::Decode(file); },
            [](const QString& file) { return PictureDecoder::Decode(file, QSize(400, 300)); },
            [](const QString& file) { return PictureDecoder::DecodeSmall(file, 70); },
        };
        for (const auto& decode : decodes) {
            const DecodedPicture alone = decode(cutPath);
            const auto [pic, cpu, peak] = BadPictures::Measure([&] { return decode(path); });
            qInfo("%.3f s of CPU, %.0f MB at the peak", cpu, peak);
            QVERIFY2(cpu < 1.0, qPrintable(QStringLiteral("%1 s of CPU").arg(cpu)));
            QCOMPARE(pic.failure, alone.failure);
            QCOMPARE(pic.fullSize, alone.fullSize);
            QVERIFY(pic.image == alone.image);
        }
    }
};

VARO_TEST_GUI_MAIN(TestJpegDecoder)
#include "test_jpegdecoder.moc"
