// PNG pictures read in the program: every common form, at its full size
// and at every fraction, is the very picture the decoder process gives for
// the file (Qt's picture in its drawn form, or the means of its blocks); what
// the reader is not sure of, damaged or cut files among them, goes back
// untouched to the decoder's path; a cancel stops it; a PNG past the picture
// memory is read at its fraction.
#include "media/decode/decoderchild.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/rowreader.h"
#include "pngfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>

namespace {

using namespace PngFixtures;

struct Target {
    const char* how;
    RowReader::Want want;
};

// Whole (a click), a thumbnail at 1/8 and at 1/1, fitted at 1/2 and at its
// own size.
const QList<Target>& Targets()
{
    static const QList<Target> targets = {
        {"whole", {}},
        {"thumbnail", {QSize(), 24}},
        {"thumbnail larger than the picture", {QSize(), 256}},
        {"fitted", {QSize(120, 90), 0}},
        {"fitted at its own size", {QSize(1000, 1000), 0}},
    };
    return targets;
}

// A PNG of `form` whose samples are noise, so that every filter meets
// every case of its predictor.
QByteArray NoisyPng(int w, int h, const Form& form)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const uint top = (1u << form.bits) - 1;
    const auto noise = [&](int x, int y, int c) {
        uint v = uint(x) * 73856093u ^ uint(y) * 19349663u ^ uint(c) * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        // Runs of equal samples too, where predictors tie.
        return (x / 3 + y) % 4 == 0 ? top / 2 : v & top;
    };
    return WritePng(out, w, h, form, noise) ? bytes : QByteArray();
}

QString Describe(const QImage& a, const QImage& b)
{
    QString out = QStringLiteral("%1x%2 format %3 against %4x%5 format %6")
                      .arg(a.width()).arg(a.height()).arg(int(a.format()))
                      .arg(b.width()).arg(b.height()).arg(int(b.format()));
    if (a.size() == b.size() && a.format() == b.format()) {
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    return out + QStringLiteral(": first at %1,%2: %3 against %4").arg(x).arg(y)
                        .arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
            }
        }
    }
    return out;
}

} // namespace

class TestPngReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes) { return TestUtils::PutIn(m_dir, name, bytes); }

private Q_SLOTS:
    // Each form, at every target, is what the decoder process gives: the
    // same form of picture, pixel for pixel, with the same size, depth and
    // resolution. A 16-bit picture wanted at its full size stays the
    // decoder's, which keeps its depth.
    void formsAsTheDecoderGivesThem_data()
    {
        QTest::addColumn<Form>("form");
        QTest::newRow("grey, 1 bit") << Form{PNG_COLOR_TYPE_GRAY, 1};
        QTest::newRow("grey, 1 bit, black clear") << Form{PNG_COLOR_TYPE_GRAY, 1, false, true};
        QTest::newRow("grey, 2 bits, interlaced") << Form{PNG_COLOR_TYPE_GRAY, 2, true};
        QTest::newRow("grey, 4 bits, a transparent value") << Form{PNG_COLOR_TYPE_GRAY, 4, false, true};
        QTest::newRow("grey, 8 bits, 300 dpi") << Form{PNG_COLOR_TYPE_GRAY, 8, false, false, 11811};
        QTest::newRow("grey, 8 bits, a transparent value") << Form{PNG_COLOR_TYPE_GRAY, 8, false, true};
        QTest::newRow("grey, 16 bits, a transparent value") << Form{PNG_COLOR_TYPE_GRAY, 16, false, true};
        QTest::newRow("grey and alpha, 8 bits") << Form{PNG_COLOR_TYPE_GRAY_ALPHA, 8};
        QTest::newRow("grey and alpha, 16 bits, interlaced") << Form{PNG_COLOR_TYPE_GRAY_ALPHA, 16, true};
        QTest::newRow("palette, 1 bit, interlaced") << Form{PNG_COLOR_TYPE_PALETTE, 1, true};
        QTest::newRow("palette, 2 bits, alphas, interlaced") << Form{PNG_COLOR_TYPE_PALETTE, 2, true, true};
        QTest::newRow("palette, 4 bits, 72 dpi") << Form{PNG_COLOR_TYPE_PALETTE, 4, false, false, 2835};
        QTest::newRow("palette, 8 bits, alphas") << Form{PNG_COLOR_TYPE_PALETTE, 8, false, true};
        QTest::newRow("RGB, 8 bits") << Form{PNG_COLOR_TYPE_RGB, 8};
        QTest::newRow("RGB, 8 bits, interlaced") << Form{PNG_COLOR_TYPE_RGB, 8, true};
        QTest::newRow("RGB, 8 bits, a transparent colour") << Form{PNG_COLOR_TYPE_RGB, 8, false, true};
        QTest::newRow("RGB, 16 bits") << Form{PNG_COLOR_TYPE_RGB, 16};
        QTest::newRow("RGBA, 8 bits") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8};
        QTest::newRow("RGBA, 8 bits, interlaced") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8, true};
        QTest::newRow("RGBA, 16 bits") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 16};
        // Every row the same filter, each filter looking back by 1 to 8
        // bytes, over noise.
        QTest::newRow("sub, grey") << Form{PNG_COLOR_TYPE_GRAY, 8, false, false, 0, PNG_FILTER_SUB};
        QTest::newRow("up, RGB") << Form{PNG_COLOR_TYPE_RGB, 8, false, false, 0, PNG_FILTER_UP};
        QTest::newRow("average, RGBA") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0, PNG_FILTER_AVG};
        QTest::newRow("average, grey and alpha 16") << Form{PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 0, PNG_FILTER_AVG};
        QTest::newRow("paeth, grey") << Form{PNG_COLOR_TYPE_GRAY, 8, false, false, 0, PNG_FILTER_PAETH};
        QTest::newRow("paeth, RGB") << Form{PNG_COLOR_TYPE_RGB, 8, false, false, 0, PNG_FILTER_PAETH};
        QTest::newRow("paeth, RGBA") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0, PNG_FILTER_PAETH};
        QTest::newRow("paeth, RGB 16") << Form{PNG_COLOR_TYPE_RGB, 16, false, false, 0, PNG_FILTER_PAETH};
        QTest::newRow("paeth, RGBA 16, interlaced") << Form{PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, 0, PNG_FILTER_PAETH};
    }
    void formsAsTheDecoderGivesThem()
    {
        QFETCH(Form, form);
        const QString path
            = Put(QStringLiteral("form.png"), form.filter != 0 ? NoisyPng(203, 151, form) : PngOf(203, 151, form));
        QVERIFY(!path.isEmpty());
        for (const Target& target : Targets()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<DecodedPicture> got = RowReader::ReadPng(file, target.want);
            const DecodedPicture decoder = DecoderChild::DecodeAs(file, "png", target.want.fitInto, target.want.longSide);
            QVERIFY2(!decoder.IsNull(), target.how);
            if (form.bits == 16 && QByteArray(target.how) != "thumbnail" && QByteArray(target.how) != "fitted") {
                QVERIFY2(!got, target.how);
                continue;
            }
            QVERIFY2(got && !got->IsNull(), target.how);
            QCOMPARE(got->fullSize, decoder.fullSize);
            QCOMPARE(got->depth, decoder.depth);
            QCOMPARE(got->resolution, decoder.resolution);
            QVERIFY2(got->image == decoder.image,
                     qPrintable(QLatin1String(target.how) + QStringLiteral(": ") + Describe(got->image, decoder.image)));
        }
    }

    // What the reader is not sure of goes to the decoder's path, the file
    // back at its start: damaged and cut data, a check sum that does not
    // match, chunks out of their order, a palette index with no colour.
    void doubtsLeftToTheDecoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const bool interlaced : {false, true}) {
            const QByteArray png = PngOf(203, 151, Form{PNG_COLOR_TYPE_RGB, 8, interlaced});
            const qsizetype idat = png.indexOf("IDAT"), iend = png.indexOf("IEND");
            const QByteArray kind = interlaced ? "interlaced, " : "";
            QByteArray flipped = png;
            flipped[idat + 200] = char(flipped[idat + 200] ^ 0x5A);
            QByteArray noBlock = png;
            noBlock[idat + 6] = char(noBlock[idat + 6] | 0x06);
            QTest::newRow(kind + "cut in its data") << png.left((idat + iend) / 2);
            QTest::newRow(kind + "without its end") << png.left(iend - 4);
            QTest::newRow(kind + "a changed byte") << flipped;
            QTest::newRow(kind + "a deflate block of no type, its check sum right") << WithCrc(noBlock, idat);
        }
        const QByteArray png = PngOf(40, 30, Form{PNG_COLOR_TYPE_PALETTE, 8});
        const qsizetype ihdr = png.indexOf("IHDR"), plte = png.indexOf("PLTE"), idat = png.indexOf("IDAT");
        QByteArray header = png;
        header[ihdr + 4 + 3] = char(header[ihdr + 4 + 3] ^ 1);  // the width, its check sum unchanged
        QTest::newRow("a header's check sum wrong") << header;
        // The palette cut to 3 colours (its check sum made right): the
        // picture's indices past them have no colour.
        QByteArray shortPalette = png.left(plte - 4) + QByteArray("\0\0\0\x09", 4) + png.mid(plte, 4 + 9) + QByteArray(4, '\0')
            + png.mid(idat - 4);
        QTest::newRow("a palette index with no colour") << WithCrc(shortPalette, plte);
        // A palette after the data.
        QByteArray late = png.left(plte - 4) + png.mid(idat - 4, png.indexOf("IEND") - idat) + png.mid(plte - 4, idat - plte)
            + png.mid(png.indexOf("IEND") - 4);
        QTest::newRow("the palette after the data") << late;
    }
    void doubtsLeftToTheDecoder()
    {
        QFETCH(QByteArray, bytes);
        const QString path = Put(QStringLiteral("doubt.png"), bytes);
        for (const Target& target : Targets()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<DecodedPicture> got = RowReader::ReadPng(file, target.want);
            QVERIFY2(!got, target.how);
            QCOMPARE(file.pos(), qint64(0));
        }
    }

    // A cancel heard while reading stops the read.
    void cancelStops()
    {
        const QString path = Put(QStringLiteral("cancel.png"), PngOf(203, 151, Form{PNG_COLOR_TYPE_RGB, 8}));
        std::atomic<bool> stop{true};
        const PictureDecoder::CancelScope scope(&stop);
        for (const Target& target : Targets()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const std::optional<DecodedPicture> got = RowReader::ReadPng(file, target.want);
            QVERIFY2(got && got->failure == PictureFailure::Cancelled, target.how);
        }
    }

    // A 300-megapixel PNG, more than the picture memory holds, is read in
    // the program at half its size when wanted whole: the decoder's picture.
    void pastTheMemoryAtItsFraction()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.png"));
        constexpr int kSide = 17320;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(WritePng(file, kSide, kSide, Form{PNG_COLOR_TYPE_GRAY, 8},
                             [](int x, int y, int) { return uint((x / 1000 + y / 2000 * 25) % 256); }));
        }
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<DecodedPicture> got = RowReader::ReadPng(file, {});
        QVERIFY(got && !got->IsNull());
        QCOMPARE(got->fullSize, QSize(kSide, kSide));
        QCOMPARE(got->image.size(), QSize(kSide / 2, kSide / 2));
        const DecodedPicture decoder = DecoderChild::DecodeAs(file, "png", {}, 0);
        QVERIFY(got->image == decoder.image);
    }
};

VARO_TEST_GUI_MAIN(TestPngReader)
#include "test_pngreader.moc"
