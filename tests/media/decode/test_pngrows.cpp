// PNG pictures read by rows in the decoder process: every form comes out as
// Qt's reader shows it, reduced by the means of its blocks; a damaged file
// fails; a picture larger than the picture memory is shown at the largest
// fraction that fits, and the program believes such an answer only from
// that reader and only at such a fraction.
#include "media/decode/decoderanswer.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/pictureweight.h"
#include "pngfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <algorithm>

namespace {

using namespace PngFixtures;

// `full` at 1/k of its size, each pixel the mean of its block, colours
// weighed by their alpha.
QImage BlockMeans(const QImage& full, int k)
{
    const QImage from = full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out((full.width() + k - 1) / k, (full.height() + k - 1) / k, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {}, n = 0;
            for (int j = y * k; j < qMin(full.height(), (y + 1) * k); ++j) {
                for (int i = x * k; i < qMin(full.width(), (x + 1) * k); ++i, ++n) {
                    const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(j))[i];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            }
            out.setPixel(x, y, qRgba((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n, (sum[3] + n / 2) / n));
        }
    }
    return out;
}

// The largest difference of any channel of any pixel, premultiplied.
int Difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            most = std::max({most, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                         qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

constexpr int kHugeSide = 17320;  // 300 megapixels

} // namespace

class TestPngRows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes) { return TestUtils::PutIn(m_dir, name, bytes); }

private Q_SLOTS:
    // Each form, as a thumbnail, fitted and fitted at its own size, is the
    // block means of what Qt's reader shows of it, and says the size,
    // depth and resolution Qt's reading of it says.
    void formsAsQtShowsThem_data()
    {
        QTest::addColumn<Form>("form");
        QTest::newRow("grey, 1 bit") << Form{PNG_COLOR_TYPE_GRAY, 1};
        QTest::newRow("grey, 4 bits") << Form{PNG_COLOR_TYPE_GRAY, 4};
        QTest::newRow("grey, 8 bits, 300 dpi") << Form{PNG_COLOR_TYPE_GRAY, 8, false, false, 11811};
        QTest::newRow("grey, 8 bits, a transparent value") << Form{PNG_COLOR_TYPE_GRAY, 8, false, true};
        QTest::newRow("grey, 16 bits") << Form{PNG_COLOR_TYPE_GRAY, 16};
        QTest::newRow("grey and alpha, 16 bits") << Form{PNG_COLOR_TYPE_GRAY_ALPHA, 16};
        QTest::newRow("palette, 1 bit") << Form{PNG_COLOR_TYPE_PALETTE, 1};
        QTest::newRow("palette, 4 bits, 72 dpi") << Form{PNG_COLOR_TYPE_PALETTE, 4, false, false, 2835};
        QTest::newRow("palette, 8 bits, alphas") << Form{PNG_COLOR_TYPE_PALETTE, 8, false, true};
        QTest::newRow("RGB, 8 bits") << Form{PNG_COLOR_TYPE_RGB, 8};
        QTest::newRow("RGB, 8 bits, a transparent colour") << Form{PNG_COLOR_TYPE_RGB, 8, false, true};
        QTest::newRow("RGB, 16 bits") << Form{PNG_COLOR_TYPE_RGB, 16};
        QTest::newRow("RGBA, 8 bits") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8};
        QTest::newRow("RGBA, 16 bits") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 16};
        QTest::newRow("RGBA, interlaced") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8, true};
        QTest::newRow("palette, 2 bits, interlaced") << Form{PNG_COLOR_TYPE_PALETTE, 2, true, true};
    }
    void formsAsQtShowsThem()
    {
        QFETCH(Form, form);
        const QSize size(203, 151);
        const QString path = Put(QStringLiteral("form.png"), PngOf(size.width(), size.height(), form));
        QVERIFY(!path.isEmpty());
        QImageReader reader(path, "png");
        const QImage qt = reader.read();
        QVERIFY(!qt.isNull());
        const int resolution = form.ppm > 0 ? qRound(qt.dotsPerMeterX() * 0.0254) : 72;
        const QList<std::pair<const char*, std::function<DecodedPicture()>>> decodes = {
            {"thumbnail", [&] { return PictureDecoder::DecodeSmall(path, 24); }},
            {"fitted", [&] { return PictureDecoder::Decode(path, QSize(120, 90)); }},
            {"fitted at its own size", [&] { return PictureDecoder::Decode(path, QSize(1000, 1000)); }},
        };
        for (const auto& [how, decode] : decodes) {
            const DecodedPicture got = decode();
            QVERIFY2(!got.IsNull(), how);
            QCOMPARE(got.fullSize, size);
            QCOMPARE(got.depth, qt.depth());
            QCOMPARE(got.resolution, resolution);
            const int k = qMax((size.width() + got.image.width() - 1) / got.image.width(),
                               (size.height() + got.image.height() - 1) / got.image.height());
            const QImage want = BlockMeans(qt, k);
            QCOMPARE(got.image.size(), want.size());
            QCOMPARE(got.image.hasAlphaChannel(), qt.hasAlphaChannel());
            const int off = Difference(got.image, want);
            QVERIFY2(off <= 2, qPrintable(QStringLiteral("%1: off by %2").arg(QLatin1String(how)).arg(off)));
        }
    }

    // A PNG whose data is damaged or cut short fails, whatever size it is
    // wanted at.
    void damagedFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const bool interlaced : {false, true}) {
            const QByteArray png = PngOf(203, 151, Form{PNG_COLOR_TYPE_RGB, 8, interlaced});
            const qsizetype idat = png.indexOf("IDAT"), iend = png.indexOf("IEND");
            const QByteArray kind = interlaced ? "interlaced, " : "";
            QByteArray flipped = png;
            flipped[idat + 200] = char(flipped[idat + 200] ^ 0x5A);
            // The first deflate block, after the two bytes of zlib's header,
            // of the type no block has.
            QByteArray noBlock = png;
            noBlock[idat + 6] = char(noBlock[idat + 6] | 0x06);
            QTest::newRow(kind + "cut in its data") << png.left((idat + iend) / 2);
            QTest::newRow(kind + "without its end") << png.left(iend - 4);
            QTest::newRow(kind + "a changed byte") << flipped;
            QTest::newRow(kind + "a deflate block of no type, its check sum right") << WithCrc(noBlock, idat);
        }
    }
    void damagedFails()
    {
        QFETCH(QByteArray, bytes);
        const QString path = Put(QStringLiteral("damaged.png"), bytes);
        for (const DecodedPicture& got : {PictureDecoder::DecodeSmall(path, 24), PictureDecoder::Decode(path, QSize(120, 90)),
                                          PictureDecoder::Decode(path)}) {
            QVERIFY(got.IsNull());
            QCOMPARE(got.failure, PictureFailure::Damaged);
        }
    }

    // A 300-megapixel grey PNG, more than the picture memory holds at 32
    // bits a pixel, is shown as a thumbnail, fitted and at full size (read
    // at half its size), its bands where they belong.
    void pictureLargerThanTheMemoryShown()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const Form grey{PNG_COLOR_TYPE_GRAY, 8};
            QVERIFY(WritePng(file, kHugeSide, kHugeSide, grey, [](int, int y, int) { return uint(y / 2000 * 25); }));
            QVERIFY2(file.size() < (1 << 20), qPrintable(QString::number(file.size())));
        }
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const PictureWeight::Weight weight = PictureWeight::Weigh(file, PictureWeight::Kind::Png);
        QCOMPARE(weight.failure, PictureFailure::None);
        QVERIFY(weight.Bytes() <= PictureDecoder::kMaxBytes);
        const QSize full(kHugeSide, kHugeSide);
        const QList<std::pair<const char*, std::function<DecodedPicture()>>> decodes = {
            {"thumbnail", [&] { return PictureDecoder::DecodeSmall(path, 128); }},
            {"fitted", [&] { return PictureDecoder::Decode(path, QSize(1600, 1000)); }},
            {"full size", [&] { return PictureDecoder::Decode(path); }},
        };
        for (const auto& [how, decode] : decodes) {
            const DecodedPicture got = decode();
            QVERIFY2(got.failure == PictureFailure::None, how);
            QCOMPARE(got.fullSize, full);
            QCOMPARE(got.depth, 8);
            QVERIFY(qMax(got.image.width(), got.image.height()) >= 128);
            if (QByteArray(how) == "full size")
                QCOMPARE(got.image.size(), full / 2);
            for (const int y : {1000, 5000, 9000, 13000, 17000}) {
                const QRgb p = got.image.pixel(got.image.width() / 2, int(qint64(y) * got.image.height() / kHugeSide));
                QVERIFY2(qAbs(qGray(p) - y / 2000 * 25) <= 1, qPrintable(QStringLiteral("%1 at row %2").arg(QLatin1String(how)).arg(y)));
            }
        }
    }

    // A decoder's whole picture smaller than the file's is believed only
    // from the reader that reads by rows, and only at a whole fraction no
    // larger than the memory holds.
    void wholeAnswerAtAFraction_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("believed");
        const QSize huge(kHugeSide, kHugeSide), half(kHugeSide / 2, kHugeSide / 2);
        QTest::newRow("PNG at a half") << QByteArray("png") << huge << half << true;
        QTest::newRow("PNG at a third") << QByteArray("png") << huge << QSize(5774, 5774) << true;
        QTest::newRow("PNG at no whole fraction") << QByteArray("png") << huge << QSize(8661, 8660) << false;
        QTest::newRow("PNG whole, past the memory") << QByteArray("png") << huge << huge << false;
        QTest::newRow("PNG within the memory, at a half") << QByteArray("png") << QSize(128, 96) << QSize(64, 48) << false;
        QTest::newRow("GIF at a half") << QByteArray("gif") << huge << half << false;
        QTest::newRow("ImageMagick's PNG at a half") << QByteArray("PNG") << huge << half << false;
    }
    void wholeAnswerAtAFraction()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, full);
        QFETCH(QSize, image);
        QFETCH(bool, believed);
        DecoderHost::Job job;
        job.format = format;
        job.weighed = full;
        DecoderWire::Answer answer;
        answer.width = image.width();
        answer.height = image.height();
        answer.bytesPerLine = image.width() * 4;
        answer.format = int(QImage::Format_RGB32);
        answer.fullWidth = full.width();
        answer.fullHeight = full.height();
        answer.depth = 8;
        QCOMPARE(DecoderAnswer::Believable(answer, job), believed);
    }
};

VARO_TEST_GUI_MAIN(TestPngRows)
#include "test_pngrows.moc"
