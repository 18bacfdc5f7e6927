// Opening pictures for the view: upright by EXIF orientation, reduced in
// scale when only shown fitted, bad files refused without harm (and with the
// reason), hostile files refused at little cost, and a newer request always
// winning over an older decode.
#include "badpictures.h"
#include "jpegfixtures.h"
#include "media/decode/picturebuffers.h"
#include "media/decode/picturedecoder.h"
#include "media/view/pictureloader.h"
#include "platform/quit.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <QtConcurrent/QtConcurrentRun>

using namespace ViewFixtures;
using JpegFixtures::Options;

namespace {

// A picture of three flat parts, cheap to code at any size: green across the
// top quarter, red below it on the left, blue on the right.
QRgb ThreePartsAt(qint64 x, qint64 y, qint64 w, qint64 h)
{
    if (y < h / 4)
        return qRgb(20, 200, 20);
    return x < w / 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 220);
}

// The runs (value, length) of one row of one channel of ThreePartsAt.
QList<QPair<uchar, qint64>> ThreePartsRuns(qint64 y, qint64 w, qint64 h, int channel)
{
    const auto sample = [&](qint64 x) {
        const QRgb c = ThreePartsAt(x, y, w, h);
        return uchar(channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c));
    };
    return {{sample(0), w / 2}, {sample(w - 1), w - w / 2}};
}

QByteArray PackBits(const QList<QPair<uchar, qint64>>& runs)
{
    QByteArray out;
    for (auto [value, left] : runs) {
        while (left > 0) {
            const qint64 n = qMin<qint64>(left, 128);
            if (n == 1)
                out += char(0);
            else
                out += char(257 - n);
            out += char(value);
            left -= n;
        }
    }
    return out;
}

void Be16(QByteArray& b, quint16 v) { b += char(v >> 8); b += char(v & 0xFF); }
void Be32(QByteArray& b, quint32 v) { Be16(b, quint16(v >> 16)); Be16(b, quint16(v)); }

// `png` with the unit of its pHYs chunk set to `unit` (0: none, 1: metre),
// its check sum made again.
QByteArray WithPhysUnit(QByteArray png, char unit)
{
    const qsizetype type = png.indexOf("pHYs");
    if (type < 4)
        return {};
    png[type + 4 + 8] = unit;
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = type; i < type + 4 + 9; ++i) {
        crc ^= uchar(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k)
        png[type + 4 + 9 + k] = char(crc >> (24 - 8 * k));
    return png;
}

// An 8-bit RGB Photoshop file of ThreePartsAt, raw or PackBits, saying 300 dpi.
QByteArray Psd(int w, int h, bool packBits)
{
    QByteArray b("8BPS");
    Be16(b, 1);
    b += QByteArray(6, 0);
    Be16(b, 3);
    Be32(b, quint32(h));
    Be32(b, quint32(w));
    Be16(b, 8);
    Be16(b, 3);
    Be32(b, 0);  // no colour mode data
    QByteArray resolution("8BIM");
    Be16(resolution, 0x03ED);
    Be16(resolution, 0);  // empty name, padded
    Be32(resolution, 16);
    for (int i = 0; i < 2; ++i) {
        Be32(resolution, 300u << 16);
        Be16(resolution, 1);
        Be16(resolution, 1);
    }
    Be32(b, quint32(resolution.size()));
    b += resolution;
    Be32(b, 0);  // no layers
    Be16(b, packBits ? 1 : 0);
    QByteArray data;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < h; ++y) {
            const auto runs = ThreePartsRuns(y, w, h, c);
            if (packBits) {
                const QByteArray row = PackBits(runs);
                Be16(b, quint16(row.size()));
                data += row;
            } else {
                for (const auto& [value, n] : runs)
                    data += QByteArray(qsizetype(n), char(value));
            }
        }
    }
    return b + data;
}

// A 24-bit Targa of ThreePartsAt, rows from the bottom up, raw or
// run-length coded.
QByteArray Tga(int w, int h, bool rle)
{
    QByteArray b(18, 0);
    b[2] = char(rle ? 10 : 2);
    qToLittleEndian<quint16>(quint16(w), b.data() + 12);
    qToLittleEndian<quint16>(quint16(h), b.data() + 14);
    b[16] = 24;
    for (int y = h - 1; y >= 0; --y) {
        for (const auto& part : {qMakePair(qint64(0), qint64(w / 2)), qMakePair(qint64(w / 2), qint64(w - w / 2))}) {
            const QRgb c = ThreePartsAt(part.first, y, w, h);
            const char bgr[3] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c))};
            for (qint64 left = part.second; left > 0;) {
                const qint64 n = rle ? qMin<qint64>(left, 128) : 1;
                if (rle)
                    b += char(0x80 | (n - 1));
                b += QByteArray(bgr, 3);
                left -= n;
            }
        }
    }
    return b;
}

} // namespace

Q_DECLARE_METATYPE(PictureFailure)

class TestPictureDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteAll(path, bytes);
        return path;
    }

    // A valid progressive photo of noise that takes a few seconds of CPU
    // to decode whole; made once.
    QString SlowJpeg(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path)) {
            static const QByteArray bytes = BadPictures::JpegBytes(BadPictures::NoisePicture(6000, 4000), true, 95);
            WriteAll(path, bytes);
        }
        return path;
    }

private Q_SLOTS:
    // Where the red half of a red-left, blue-right picture ends up.
    void exifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("little");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        QTest::newRow("1 as stored") << 1 << false << QSize(64, 32) << QPoint(8, 16) << QPoint(56, 16);
        QTest::newRow("2 mirrored") << 2 << false << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        QTest::newRow("3 half turn") << 3 << true << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        QTest::newRow("6 quarter turn clockwise") << 6 << false << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("6 in Intel order") << 6 << true << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("8 quarter turn counter-clockwise") << 8 << false << QSize(32, 64) << QPoint(16, 56)
                                                          << QPoint(16, 8);
        QTest::newRow("out of range is ignored") << 9 << false << QSize(64, 32) << QPoint(8, 16) << QPoint(56, 16);
    }
    void exifOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(bool, little);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        const QString path = Put(QStringLiteral("o.jpg"), WithOrientation(Jpeg(HalfAndHalf(64, 32)), orientation, little));
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), size);
        QCOMPARE(pic.fullSize, size);
        QVERIFY(Reddish(pic.image.pixel(red)));
        QVERIFY(Bluish(pic.image.pixel(blue)));
    }

    void fittedPhotoDecodesReduced()
    {
        const QString path = Put(QStringLiteral("big.jpg"), WithOrientation(Jpeg(HalfAndHalf(800, 600)), 6));
        // Fitted into the declared view (441 x 459): the upright 600 x 800
        // shows at 55 %, 330 x 440; 5/8 of the stored 800 x 600 is enough.
        const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(441, 459));
        QCOMPARE(fitted.fullSize, QSize(600, 800));
        QCOMPARE(fitted.image.size(), QSize(375, 500));
        QVERIFY(fitted.IsReduced());
        QVERIFY(Reddish(fitted.image.pixel(187, 60)));
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.image.size(), QSize(600, 800));
        QVERIFY(!full.IsReduced());
        // A picture that fits is decoded whole even when asked to fit.
        const QString small = Put(QStringLiteral("small.jpg"), Jpeg(HalfAndHalf(200, 100)));
        QCOMPARE(PictureDecoder::Decode(small, QSize(441, 459)).image.size(), QSize(200, 100));
    }

    void otherFormatsAndResolution()
    {
        QImage img = HalfAndHalf(30, 20);
        img.setDotsPerMeterX(11811);  // 300 dpi
        img.setDotsPerMeterY(11811);
        const QString png = m_dir.filePath(QStringLiteral("p.png"));
        QVERIFY(img.save(png));
        const DecodedPicture pic = PictureDecoder::Decode(png);
        QCOMPARE(pic.image.size(), QSize(30, 20));
        QCOMPARE(pic.resolution, 300);
        QCOMPARE(pic.depth, 32);
        const DecodedPicture jpeg = PictureDecoder::Decode(Put(QStringLiteral("j.jpg"), Jpeg(img)));
        QCOMPARE(jpeg.resolution, 300);
        QCOMPARE(jpeg.depth, 32);
    }

    // A file that gives no resolution shows 72, not the reader's own
    // default; one that gives any, even that default, shows its own.
    void resolutionOnlyFromTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("resolution");
        const auto encoded = [](int dotsPerMetre, const char* format) {
            QImage img = HalfAndHalf(30, 20);
            img.setDotsPerMeterX(dotsPerMetre);
            img.setDotsPerMeterY(dotsPerMetre);
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, format);
            return out;
        };
        // Qt writes a pHYs chunk whatever the picture says: cut it out.
        QByteArray bare = encoded(3937, "PNG");
        const qsizetype phys = bare.indexOf("pHYs");
        QVERIFY(phys > 4);
        bare.remove(phys - 4, 4 + 4 + 9 + 4);
        QTest::newRow("PNG that gives none") << "bare.png" << bare << 72;
        // A pHYs chunk without a unit gives only the pixels' aspect.
        QTest::newRow("PNG whose pHYs has no unit") << "unitless.png" << WithPhysUnit(encoded(3937, "PNG"), 0) << 72;
        QTest::newRow("GIF") << "one.gif"
                             << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                           35)
                             << 72;
        QTest::newRow("PNG of 100 dpi") << "hundred.png" << encoded(3937, "PNG") << 100;
        QTest::newRow("TIFF of 100 dpi") << "hundred.tif" << encoded(3937, "TIFF") << 100;
        QTest::newRow("PNG of 150 dpi") << "some.png" << encoded(5906, "PNG") << 150;
    }
    void resolutionOnlyFromTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, resolution);
        const DecodedPicture pic = PictureDecoder::Decode(Put(name, bytes));
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.resolution, resolution);
    }

    void badFilesGiveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureFailure>("failure");
        const auto damaged = PictureFailure::Damaged;
        QTest::newRow("zero-byte JPEG") << "zero.jpg" << QByteArray() << damaged;
        QTest::newRow("truncated JPEG") << "cut.jpg" << Jpeg(Noise(256, 256)).left(6000) << damaged;
        QTest::newRow("truncated JPEG that still ends in EOI")
            << "cut-eoi.jpg" << Jpeg(Noise(256, 256)).left(6000) + QByteArray("\xFF\xD9") << damaged;
        QTest::newRow("text named .png") << "text.png" << QByteArray("just some words\n") << damaged;
        QTest::newRow("30000 x 30000 PNG header") << "huge.png" << PngHeaderOnly(30000, 30000) << damaged;
        QTest::newRow("JPEG header only") << "head.jpg" << Jpeg(Noise(64, 64)).left(200) << damaged;
        QTest::newRow("a kind nothing here reads") << "odd.xyz" << QByteArray("just some words\n")
                                                   << PictureFailure::Unsupported;
        const QByteArray psd = Psd(300, 200, true);
        QTest::newRow("Photoshop cut in its PackBits data") << "cut.psd" << psd.left(psd.size() - 100) << damaged;
        const QByteArray raw = Psd(300, 200, false);
        QTest::newRow("Photoshop cut in its raw data") << "cut-raw.psd" << raw.left(raw.size() - 100) << damaged;
        QTest::newRow("Photoshop cut in its row lengths") << "cut-table.psd" << psd.left(200) << damaged;
        const QByteArray tga = Tga(300, 200, true);
        QTest::newRow("Targa cut in its runs") << "cut.tga" << tga.left(tga.size() - 100) << damaged;
    }
    void badFilesGiveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(PictureFailure, failure);
        const QString path = Put(name, bytes);
        QCOMPARE(PictureDecoder::Decode(path).failure, failure);
        QVERIFY(PictureDecoder::Decode(path).IsNull());
        QVERIFY(PictureDecoder::Decode(path, QSize(441, 459)).IsNull());
        QVERIFY(PictureDecoder::DecodeSmall(path, 70).IsNull());
        const DecodedPicture missing = PictureDecoder::Decode(m_dir.filePath(QStringLiteral("missing.jpg")));
        QVERIFY(missing.IsNull());
        QCOMPARE(missing.failure, PictureFailure::Unreadable);
    }

    // A small file whose header claims a huge picture, or whose data ends
    // long before its picture does (with or without an end marker), is
    // refused at once, by the view's decoder and the thumbnails' alike.
    void headerLiarsAreRefusedCheaply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("baseline claiming 65000 x 65000") << BadPictures::HeaderLiar(65000, 65000, false, true);
        QTest::newRow("progressive claiming 20000 x 20000")
            << BadPictures::HeaderLiar(20000, 20000, true, true);
        QTest::newRow("progressive claiming 20000 x 20000, no EOI")
            << BadPictures::HeaderLiar(20000, 20000, true, false);
        QTest::newRow("baseline claiming 2000 x 2000") << BadPictures::HeaderLiar(2000, 2000, false, true);
        QTest::newRow("progressive claiming 2000 x 2000")
            << BadPictures::HeaderLiar(2000, 2000, true, true);
    }
    void headerLiarsAreRefusedCheaply()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(bytes.size() > 30000 && bytes.size() < 70000, qPrintable(QString::number(bytes.size())));
        const QString path = Put(QStringLiteral("liar.jpg"), bytes);
        BadPictures::ResetPeak();
        const double before = BadPictures::RssMb();
        QElapsedTimer t;
        t.start();
        for (const QSize fit : {QSize(), QSize(1600, 1000)}) {
            const DecodedPicture pic = PictureDecoder::Decode(path, fit);
            QVERIFY(pic.IsNull());
            QCOMPARE(pic.failure, PictureFailure::Damaged);
        }
        QVERIFY(PictureDecoder::DecodeSmall(path, 70).IsNull());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(BadPictures::PeakMb() - before < 300, qPrintable(QString::number(BadPictures::PeakMb() - before)));
    }

    // Files made to cost a decoder its time and memory, of every coding and
    // container: each is refused, or decoded whole, by the view's full and
    // fitted decodes and the thumbnails', within a second of CPU and 300 MB
    // or, when it claims a larger picture that an honest file of a few bytes
    // a block could hold, within three times the CPU and about the memory
    // of decoding such an honest file.
    void hostileFilesStayCheap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("fileSize");  // larger than bytes: a hole after them
        QTest::addColumn<QSize>("decoded");     // invalid: refused
        QTest::addColumn<QByteArray>("honest"); // an honest file of the claimed size
        QTest::addColumn<qint64>("honestScale"); // or of this fraction of its pixels
        const QByteArray small = Jpeg(Noise(64, 64));
        const QByteArray arithmetic = BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic")});
        const QByteArray arithmeticProgressive =
            BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")});
        QVERIFY(!arithmetic.isEmpty() && !arithmeticProgressive.isEmpty());
        const auto strayAfterStart = [](const QByteArray& jpeg) {
            return jpeg.left(2) + QByteArray("\x00\x11\x22", 3) + jpeg.mid(2);
        };
        const QSize refused;
        const qint64 GB = qint64(1) << 30;
        const QByteArray none;
        QTest::newRow("arithmetic progressive claiming 20000 x 20000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 20000, 20000) << qint64(0) << refused
            << none << qint64(1);
        QTest::newRow("arithmetic progressive claiming 30000 x 30000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 30000, 30000) << qint64(0) << refused
            << none << qint64(1);
        // Arithmetic coding may leave out the zeros that end a scan, so a
        // flat picture of any size is a few hundred bytes: such a claim is
        // decoded. Fed zeros after its data, the decoder may find detail in
        // every block: it costs what an honest photo of its size costs,
        // measured on one of a fraction of its pixels in the same coding.
        const QByteArray honestPhoto = BadPictures::Jpegtran(Jpeg(Noise(2000, 2000)), {QStringLiteral("-arithmetic")});
        const QByteArray honestProgressive = BadPictures::Jpegtran(
            Jpeg(Noise(2000, 2000)), {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")});
        QTest::newRow("arithmetic progressive claiming 4000 x 4000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 4000, 4000) << qint64(0)
            << QSize(4000, 4000) << honestProgressive << qint64(4);
        QTest::newRow("arithmetic baseline claiming 6000 x 4000")
            << "a.jpg" << BadPictures::ClaimSize(arithmetic, 6000, 4000) << qint64(0) << QSize(6000, 4000)
            << honestPhoto << qint64(6);
        QTest::newRow("stray bytes after the start, baseline claiming 16000 x 16000")
            << "s.jpg" << strayAfterStart(BadPictures::HeaderLiar(16000, 16000, false, true)) << qint64(0) << refused << none << qint64(1);
        QTest::newRow("stray bytes after the start, progressive claiming 16000 x 16000")
            << "s.jpg" << strayAfterStart(BadPictures::HeaderLiar(16000, 16000, true, true)) << qint64(0) << refused << none << qint64(1);
        // Scans of end-of-band runs: refused once they have visited each
        // block more often than real scan scripts do.
        const QByteArray honest20000 = BadPictures::EndOfBandScans(20000, -1);
        QTest::newRow("2200 end-of-band scans, 20000 x 20000")
            << "e.jpg" << BadPictures::EndOfBandScans(20000, 2200) << qint64(0) << refused << honest20000 << qint64(1);
        QTest::newRow("499 end-of-band scans, 20000 x 20000")
            << "e.jpg" << BadPictures::EndOfBandScans(20000, 499) << qint64(0) << refused << honest20000 << qint64(1);
        QTest::newRow("499 end-of-band scans, 4096 x 4096")
            << "e.jpg" << BadPictures::EndOfBandScans(4096, 499) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1) << qint64(1);
        QTest::newRow("photo followed by 3 GB") << "p.jpg" << Jpeg(Noise(600, 400)) << 3 * GB << QSize(600, 400) << none << qint64(1);
        QTest::newRow("start of image, then 1 GB of nothing")
            << "n.jpg" << QByteArray("\xFF\xD8", 2) << GB << refused << none << qint64(1);
        QTest::newRow("CMYK, 2200 end-of-band scans, 4096 x 4096")
            << "c.jpg" << BadPictures::EndOfBandScans(4096, 2200, true) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1, true) << qint64(1);
        QTest::newRow("CMYK, 499 end-of-band scans, 4096 x 4096")
            << "c.jpg" << BadPictures::EndOfBandScans(4096, 499, true) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1, true) << qint64(1);
        Options cmyk;
        cmyk.width = 1200;
        cmyk.height = 800;
        cmyk.colour = JpegFixtures::Colour::Cmyk;
        auto* rng = QRandomGenerator::global();
        const QByteArray cmykPhoto = JpegFixtures::Encode(cmyk, [&](int, uchar* row) {
            rng->fillRange(reinterpret_cast<quint32*>(row), cmyk.width);
        });
        QVERIFY(cmykPhoto.size() > 100000);
        QTest::newRow("CMYK photo cut in half")
            << "c.jpg" << cmykPhoto.left(cmykPhoto.size() / 2) << qint64(0) << refused << none << qint64(1);
        QTest::newRow("4 GB of nothing named .jpg") << "n.jpg" << QByteArray() << 4 * GB << refused << none << qint64(1);
        QTest::newRow("4 GB of nothing named .psd") << "n.psd" << QByteArray() << 4 * GB << refused << none << qint64(1);
        QTest::newRow("text named .psd") << "t.psd" << QByteArray("Draft notes:\n ~~~~~~~~~~~~~~~~~~~~~~~~\n")
                                         << qint64(0) << refused << none << qint64(1);
        // A JPEG 2000 code stream of one 64 x 64 tile, its size segment
        // claiming 16000 x 16000: a grid of 62500 tiles in 1 KB.
        const QString j2k = m_dir.filePath(QStringLiteral("tile.j2k"));
        QVERIFY(BadPictures::Convert(Noise(64, 64), QStringLiteral("J2K"), j2k));
        QFile f(j2k);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray tiled = f.readAll();
        const qsizetype siz = tiled.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
        QVERIFY(siz >= 0);
        QCOMPARE(qFromBigEndian<quint32>(tiled.constData() + siz + 24), 64u);
        qToBigEndian<quint32>(16000, tiled.data() + siz + 8);
        qToBigEndian<quint32>(16000, tiled.data() + siz + 12);
        QTest::newRow("tiled JPEG 2000 claiming 16000 x 16000") << "t.j2k" << tiled << qint64(0) << refused << none << qint64(1);
    }
    void hostileFilesStayCheap()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, fileSize);
        QFETCH(QSize, decoded);
        QFETCH(QByteArray, honest);
        QFETCH(qint64, honestScale);
        const QString path = m_dir.filePath(name);
        QVERIFY(fileSize > 0 ? BadPictures::SparseFile(path, bytes, fileSize) : WriteAll(path, bytes));
        const QString honestPath = m_dir.filePath(QStringLiteral("honest.jpg"));
        QVERIFY(WriteAll(honestPath, honest));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(honestPath);
        });
        const QList<std::function<DecodedPicture(const QString&)>> decodes = {
            [](const QString& file) { return PictureDecoder::Decode(file); },
            [](const QString& file) { return PictureDecoder::Decode(file, QSize(1600, 1000)); },
            [](const QString& file) { return PictureDecoder::DecodeSmall(file, 70); },
        };
        // Rows that share an honest file measure it once.
        static QHash<QPair<QByteArray, int>, QPair<double, double>> fairFigures;
        for (int k = 0; k < decodes.size(); ++k) {
            const auto& decode = decodes[k];
            const auto [pic, spent, peak] = BadPictures::Measure([&] { return decode(path); });
            double cpuLimit = 1.0, peakLimit = 300;
            if (!honest.isEmpty() && (spent >= cpuLimit || peak >= peakLimit)) {
                const auto key = qMakePair(honest, k);
                if (!fairFigures.contains(key)) {
                    const auto [fair, fairCpu, fairPeak] = BadPictures::Measure([&] { return decode(honestPath); });
                    QVERIFY(!fair.IsNull());
                    fairFigures.insert(key, {fairCpu, fairPeak});
                }
                const auto [fairCpu, fairPeak] = fairFigures.value(key);
                cpuLimit = qMax(cpuLimit, 3 * fairCpu * double(honestScale));
                // Scaled up, the memory rule is the bound.
                peakLimit = qMax(peakLimit, honestScale > 1 ? double(PictureDecoder::kMaxBytes >> 20) + 64 : fairPeak + 64);
            }
            qInfo("%.2f s of CPU, %.0f MB at the peak (allowed %.2f s, %.0f MB)", spent, peak, cpuLimit, peakLimit);
            QVERIFY2(spent < cpuLimit, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
            QVERIFY2(peak < peakLimit, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
            if (decoded.isValid()) {
                QCOMPARE(pic.fullSize, decoded);
                QVERIFY(!pic.IsNull());
            } else {
                QVERIFY(pic.IsNull());
                QVERIFY2(pic.failure == PictureFailure::Damaged || pic.failure == PictureFailure::TooLarge,
                         qPrintable(QString::number(int(pic.failure))));
            }
        }
    }

    // A decode nobody waits for any more stops where it is: a newer request
    // or Cancel stops the loader's decode, and a quit stops every decode
    // running, each within half a second of CPU of being told.
    void decodesStopWhenNoLongerWanted_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("cancelled") << false;
        QTest::newRow("two running when the program quits") << true;
    }
    void decodesStopWhenNoLongerWanted()
    {
        QFETCH(bool, quit);
        const QString slow = SlowJpeg(QStringLiteral("slow.jpg"));
        const QString slow2 = SlowJpeg(QStringLiteral("slow2.jpg"));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        const double start = BadPictures::CpuSeconds();
        if (quit)
            loader.Prefetch(slow2, QSize());
        loader.Request(slow, QSize());
        // Under way: a tenth of a second of CPU spent decoding.
        while (BadPictures::CpuSeconds() - start < 0.1)
            QThread::msleep(2);
        const double told = BadPictures::CpuSeconds();
        if (quit)
            Platform::RequestQuit(0);
        else
            loader.Cancel();
        loader.WaitForDone();
        const double after = BadPictures::CpuSeconds() - told;
        Platform::ResetQuitRequest();
        QVERIFY2(after < (quit ? 1.0 : 0.5), qPrintable(QStringLiteral("%1 s of CPU").arg(after)));
        QTest::qWait(20);
        if (quit) {
            QCOMPARE(ready.size(), 1);
            QCOMPARE(ready.first().at(2).value<DecodedPicture>().failure, PictureFailure::Cancelled);
        } else {
            QCOMPARE(ready.size(), 0);
        }
        // Left alone, the same decode takes far longer than that.
        const double whole = BadPictures::CpuSeconds();
        QVERIFY(!PictureDecoder::Decode(slow).IsNull());
        QVERIFY2(BadPictures::CpuSeconds() - whole > 2 * after,
                 qPrintable(QString::number(BadPictures::CpuSeconds() - whole)));
    }

    // Stray bytes between header segments are a warning about the header
    // only: the picture shows, upright by the orientation that follows them.
    void strayBytesInTheHeaderAreForgiven()
    {
        const QByteArray jpeg = WithOrientation(Jpeg(HalfAndHalf(64, 32)), 6);
        // Qt writes its APP0 right after SOI; the EXIF segment comes next.
        QVERIFY(jpeg.mid(2, 2) == QByteArray("\xFF\xE1"));
        const QByteArray stray = jpeg.left(2) + QByteArray("\x00\x11", 2) + jpeg.mid(2);
        const DecodedPicture pic = PictureDecoder::Decode(Put(QStringLiteral("stray.jpg"), stray));
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), QSize(32, 64));
        QVERIFY(Reddish(pic.image.pixel(16, 8)));
        QVERIFY(Bluish(pic.image.pixel(16, 56)));
        // And after the JFIF segment, where editors leave them.
        const QByteArray plain = Jpeg(HalfAndHalf(64, 32));
        QVERIFY(plain.mid(2, 2) == QByteArray("\xFF\xE0"));
        const int app0 = 4 + (uchar(plain[4]) << 8 | uchar(plain[5]));
        const QByteArray afterApp0 = plain.left(app0) + QByteArray("\x00\x11", 2) + plain.mid(app0);
        const DecodedPicture second = PictureDecoder::Decode(Put(QStringLiteral("stray2.jpg"), afterApp0));
        QCOMPARE(second.image.size(), QSize(64, 32));
        QVERIFY(Reddish(second.image.pixel(8, 16)));
    }

    // A file cut short while it is decoded (an editor saving in place) is a
    // failed opening, never a crash.
    void fileShrunkDuringItsDecode()
    {
        const QByteArray jpeg = Jpeg(BadPictures::NoisePicture(3000, 2000));
        const QString path = Put(QStringLiteral("shrinking.jpg"), jpeg);
        for (int round = 0; round < 12; ++round) {
            QVERIFY(WriteAll(path, jpeg));
            QFuture<DecodedPicture> decode = QtConcurrent::run([path] { return PictureDecoder::Decode(path); });
            QTest::qSleep(2 + round * 3);
            QVERIFY(QFile::resize(path, 1000));
            const DecodedPicture pic = decode.result();
            QVERIFY(pic.IsNull() ? pic.failure == PictureFailure::Damaged : pic.fullSize == QSize(3000, 2000));
        }
    }

    // A FIFO named like a picture is refused at once: it never holds a
    // decoding thread, so later pictures still open and the loader can go.
    void fifosAreRefusedAtOnce()
    {
        const QString first = m_dir.filePath(QStringLiteral("pipe.jpg"));
        const QString second = m_dir.filePath(QStringLiteral("pipe2.png"));
        QVERIFY(BadPictures::MakeFifo(first));
        QVERIFY(BadPictures::MakeFifo(second));
        const QString real = Put(QStringLiteral("after.jpg"), Jpeg(HalfAndHalf(40, 20)));
        {
            PictureLoader loader;
            // Should a decode hang on a FIFO after all, let it go before the
            // loader waits for it.
            const auto release = qScopeGuard([&] {
                BadPictures::ReleaseFifo(first);
                BadPictures::ReleaseFifo(second);
            });
            QSignalSpy ready(&loader, &PictureLoader::pictureReady);
            loader.Prefetch(second, QSize());
            loader.Request(first, QSize());
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
            const DecodedPicture refused = ready.first().at(2).value<DecodedPicture>();
            QVERIFY(refused.IsNull());
            QCOMPARE(refused.failure, PictureFailure::Unreadable);
            loader.Request(real, QSize());
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
            QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(40, 20));
            QVERIFY(PictureDecoder::DecodeSmall(second, 70).IsNull());
        }
    }

    // The kinds Qt has no reader for here come through ImageMagick, upright
    // and whole, for the view and the thumbnails.
    void otherKindsThroughImageMagick_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("Photoshop") << "PSD" << "p.psd";
        QTest::newRow("PICT") << "PICT" << "p.pict";
        QTest::newRow("JPEG 2000") << "JP2" << "p.jp2";
        QTest::newRow("Targa without footer") << "TGA" << "p.tga";
    }
    void otherKindsThroughImageMagick()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(BadPictures::Convert(HalfAndHalf(120, 60), format, path));
        if (format == QLatin1String("TGA")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(!f.readAll().contains("TRUEVISION-XFILE"));
        }
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), QSize(120, 60));
        QCOMPARE(pic.fullSize, QSize(120, 60));
        QVERIFY(Reddish(pic.image.pixel(20, 30)));
        QVERIFY(Bluish(pic.image.pixel(100, 30)));
        // A thumbnail's decode gives what the thumbnail needs.
        const DecodedPicture small = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(small.fullSize, QSize(120, 60));
        QVERIFY(small.image.width() >= 70 && small.image.width() <= 120);
        QVERIFY(Reddish(small.image.pixel(small.image.width() / 6, small.image.height() / 2)));
        // Damaged, it is refused as damaged, not as a kind that cannot show.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray cut = f.readAll().left(40);
        const DecodedPicture bad = PictureDecoder::Decode(Put(QStringLiteral("cut-") + name, cut));
        QVERIFY(bad.IsNull());
        QCOMPARE(bad.failure, PictureFailure::Damaged);
    }

    // Photoshop and Targa pictures open whole up to the picture memory, as a
    // JPEG does, however little memory ImageMagick is allowed; a larger one
    // opens at the largest whole fraction of its size that fits.
    void largePsdAndTgaOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("opened");  // the full decode's picture
        QTest::newRow("Photoshop, raw") << "r.psd" << Psd(300, 200, false) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Photoshop, PackBits") << "p.psd" << Psd(300, 200, true) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Photoshop, PackBits, 7000 x 6000")
            << "l.psd" << Psd(7000, 6000, true) << QSize(7000, 6000) << QSize(7000, 6000);
        QTest::newRow("Photoshop over the picture memory, 20000 x 15000")
            << "h.psd" << Psd(20000, 15000, true) << QSize(20000, 15000) << QSize(10000, 7500);
        QTest::newRow("Targa, raw") << "r.tga" << Tga(300, 200, false) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Targa, run-length") << "p.tga" << Tga(300, 200, true) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Targa, run-length, 6000 x 6000")
            << "l.tga" << Tga(6000, 6000, true) << QSize(6000, 6000) << QSize(6000, 6000);
        QTest::newRow("Targa over the picture memory, 65000 x 5000")
            << "h.tga" << Tga(65000, 5000, true) << QSize(65000, 5000) << QSize(32500, 2500);
    }
    void largePsdAndTgaOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QSize, opened);
        const QString path = Put(name, bytes);
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        const auto looksRight = [&](const QImage& image) {
            const qreal sx = qreal(image.width()) / size.width(), sy = qreal(image.height()) / size.height();
            for (const QPointF at : {QPointF(0.25, 0.1), QPointF(0.25, 0.7), QPointF(0.75, 0.7), QPointF(0.9, 0.95)}) {
                const int x = int(at.x() * size.width()), y = int(at.y() * size.height());
                const QRgb want = ThreePartsAt(x, y, size.width(), size.height());
                const QRgb got = image.pixel(int(x * sx), int(y * sy));
                if (qAbs(qRed(got) - qRed(want)) > 2 || qAbs(qGreen(got) - qGreen(want)) > 2
                    || qAbs(qBlue(got) - qBlue(want)) > 2) {
                    qWarning() << "at" << at << "got" << Qt::hex << got << "wanted" << want;
                    return false;
                }
            }
            return true;
        };
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.failure, PictureFailure::None);
        QCOMPARE(full.fullSize, size);
        QCOMPARE(full.image.size(), opened);
        QVERIFY(looksRight(full.image));
        if (name.endsWith(QLatin1String(".psd")))
            QCOMPARE(full.resolution, 300);
        const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(1600, 1000));
        QCOMPARE(fitted.fullSize, size);
        QVERIFY(!fitted.IsNull());
        QVERIFY(fitted.image.width() <= opened.width());
        QVERIFY(looksRight(fitted.image));
        const DecodedPicture small = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(small.fullSize, size);
        QVERIFY(!small.IsNull());
        QVERIFY(qMax(small.image.width(), small.image.height()) >= 70);
        QVERIFY(looksRight(small.image));
    }

    // Memory kept for reuse after a large picture is given back once a much
    // smaller picture takes its place.
    void largeBuffersGoBackAfterASmallPicture()
    {
        PictureBuffers::Trim();
        const QSize huge(12000, 6000);  // 288 MB
        {
            const QImage large = PictureBuffers::Make(huge, QImage::Format_RGB32);
            QVERIFY(!large.isNull());
        }
        QVERIFY(PictureBuffers::FreeBytes() >= 12000 * 6000 * 4);
        QImage shownLarge = PictureBuffers::Make(huge, QImage::Format_RGB32);
        const QImage small = PictureBuffers::Make(QSize(800, 600), QImage::Format_RGB32);
        QVERIFY(!small.isNull());
        shownLarge = QImage();  // the small picture replaced it in the view
        QVERIFY2(PictureBuffers::FreeBytes() < 16 << 20, qPrintable(QString::number(PictureBuffers::FreeBytes())));
        // A photo opened fitted, then at 100%, keeps its memory for the next.
        { const QImage photo = PictureBuffers::Make(QSize(6000, 4000), QImage::Format_RGB32); }
        const QImage fitted = PictureBuffers::Make(QSize(1500, 1000), QImage::Format_RGB32);
        QVERIFY(PictureBuffers::FreeBytes() >= 6000 * 4000 * 4);
    }

    void newerRequestWins()
    {
        const QString big = Put(QStringLiteral("slow.jpg"), Jpeg(Noise(2000, 1500)));
        const QString small = Put(QStringLiteral("quick.jpg"), Jpeg(HalfAndHalf(40, 20)));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        loader.Request(big, QSize());
        const quint64 last = loader.Request(small, QSize());
        QTRY_COMPARE(ready.size(), 1);
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(0).value<quint64>(), last);
        QCOMPARE(ready.first().at(1).toString(), small);

        // Read ahead, then asked for: the same result, and cancelling drops it.
        loader.Prefetch(big, QSize(441, 459));
        const quint64 ahead = loader.Request(big, QSize(441, 459));
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(ready.last().at(0).value<quint64>(), ahead);
        QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(2000, 1500));
        loader.Request(small, QSize());
        loader.Cancel();
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 2);
    }

    // Pictures on a share that stopped answering hold only their own
    // decodes: a local picture asked for after them arrives.
    void picturesOnAStalledShareHoldNoOthers()
    {
        // Not even the header answers.
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QByteArray held = Jpeg(Noise(800, 600));
        for (int i = 0; i < 3; ++i) {
            QFile file(share.Source() + QStringLiteral("/held%1.jpg").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(held) == held.size());
        }
        const QString local = Put(QStringLiteral("local.jpg"), Jpeg(HalfAndHalf(40, 20)));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        const auto release = qScopeGuard([&] {
            share.Release();
            loader.WaitForDone();
        });
        loader.Prefetch(share.Mounted() + QStringLiteral("/held0.jpg"), QSize());
        loader.Request(share.Mounted() + QStringLiteral("/held1.jpg"), QSize());
        loader.Request(share.Mounted() + QStringLiteral("/held2.jpg"), QSize());
        const quint64 last = loader.Request(local, QSize());
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
        QCOMPARE(ready.first().at(0).value<quint64>(), last);
        QCOMPARE(ready.first().at(2).value<DecodedPicture>().fullSize, QSize(40, 20));
    }
};

VARO_TEST_GUI_MAIN(TestPictureDecoder)
#include "test_picturedecoder.moc"
