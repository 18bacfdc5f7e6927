// GIF pictures read by rows in the program: the first picture as Qt's GIF
// reader shows it, pixel for pixel, whole and reduced as it is read; the
// forms left to the decoder process still show as before; damaged files are
// refused; a huge screen is read reduced without a picture of its size.
#include "giffixtures.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"
#include "testutils/filebytes.h"
#include "testutils/memoryfigures.h"
#include "testutils/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <optional>

using GifFixtures::Form;
using GifFixtures::Gif;

namespace {

// What Qt's GIF reader shows of `bytes`; null when it shows nothing.
QImage QtRead(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.read();
}

// Where a file made by GifFixtures has its LZW code size byte.
qsizetype DataAt(const QByteArray& b)
{
    const auto table = [&](uchar flags) { return (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0; };
    qsizetype at = 13 + table(uchar(b[10]));
    while (b[at] == 0x21) {
        at += 2;
        while (b[at] != 0)
            at += 1 + uchar(b[at]);
        ++at;
    }
    return at + 10 + table(uchar(b[at + 9]));
}

// Pixels that give the LZW table all it can hold.
int Noise(int x, int y)
{
    return int((quint32(x) * 2654435761u ^ quint32(y) * 40503u) >> 13) & 0xff;
}

// The mean of each k x k block of `image` as it is drawn, its colours
// weighed by their alpha.
QImage BlockMeans(const QImage& image, int k)
{
    const QImage drawn = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out((image.width() + k - 1) / k, (image.height() + k - 1) / k, QImage::Format_ARGB32_Premultiplied);
    for (int oy = 0; oy < out.height(); ++oy) {
        for (int ox = 0; ox < out.width(); ++ox) {
            int sum[4] = {}, n = 0;
            for (int y = oy * k; y < qMin(image.height(), oy * k + k); ++y) {
                for (int x = ox * k; x < qMin(image.width(), ox * k + k); ++x, ++n) {
                    const QRgb c = reinterpret_cast<const QRgb*>(drawn.constScanLine(y))[x];
                    sum[0] += qRed(c);
                    sum[1] += qGreen(c);
                    sum[2] += qBlue(c);
                    sum[3] += qAlpha(c);
                }
            }
            const auto mean = [n](int s) { return (s + n / 2) / n; };
            reinterpret_cast<QRgb*>(out.scanLine(oy))[ox] = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
        }
    }
    return out;
}

// Where the pictures differ by more than `tolerance` in a channel (as they
// are drawn, when there is a tolerance); empty when they do not.
QString Difference(const QImage& ours, const QImage& expected, int tolerance)
{
    if (ours.size() != expected.size())
        return QStringLiteral("size %1x%2, not %3x%4")
            .arg(ours.width()).arg(ours.height()).arg(expected.width()).arg(expected.height());
    const QImage a = tolerance > 0 ? ours.convertToFormat(QImage::Format_ARGB32_Premultiplied) : ours;
    const QImage b = tolerance > 0 ? expected.convertToFormat(QImage::Format_ARGB32_Premultiplied) : expected;
    const auto at = [tolerance](const QImage& image, int x, int y) {
        return tolerance > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] : image.pixel(x, y);
    };
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb p = at(a, x, y), q = at(b, x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance
                || qAbs(qBlue(p) - qBlue(q)) > tolerance || qAbs(qAlpha(p) - qAlpha(q)) > tolerance)
                return QStringLiteral("(%1, %2) is %3, not %4").arg(x).arg(y).arg(p, 8, 16).arg(q, 8, 16);
        }
    }
    return {};
}

} // namespace

class TestGifRows : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes) { return TestUtils::PutIn(m_dir, name, bytes); }

    std::optional<DecodedPicture> Read(const QByteArray& bytes, const RowReader::Want& want = {})
    {
        QFile file(Put(QStringLiteral("read.gif"), bytes));
        if (!file.open(QIODevice::ReadOnly))
            return DecodedPicture::Failed(PictureFailure::Unreadable);
        return RowReader::ReadGif(file, want);
    }

private Q_SLOTS:
    // Every form the reader takes, whole: the same pixels, form, size, depth
    // and resolution as Qt's reader gives; reduced as it is read: each pixel
    // the mean of its block of Qt's picture.
    void showsWhatQtShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Form base;
        base.screen = QSize(37, 23);
        const auto row = [](const char* name, const QByteArray& bytes) { QTest::newRow(name) << bytes; };
        const auto with = [&](const std::function<void(Form&)>& change) {
            Form f = base;
            change(f);
            return Gif(f);
        };
        row("global table of 256 colours", Gif(base));
        row("global table of 2 colours", with([](Form& f) { f.colours = 2; }));
        row("indices past a table of 4 colours", with([](Form& f) { f.colours = 4; f.indices = 8; }));
        row("local table", with([](Form& f) { f.localTable = true; f.colours = 64; }));
        row("no table at all", with([](Form& f) { f.noTable = true; f.colours = 16; }));
        row("transparent colour", with([](Form& f) { f.transparent = 5; }));
        row("transparent colour past the table", with([](Form& f) { f.colours = 8; f.indices = 16; f.transparent = 12; }));
        row("frame inside the screen, on its transparent colour",
            with([](Form& f) { f.frame = QRect(5, 4, 20, 11); f.transparent = 3; }));
        row("frame inside the screen, on its background colour",
            with([](Form& f) { f.frame = QRect(5, 4, 20, 11); f.background = 9; }));
        row("frame in the screen's bottom right corner", with([](Form& f) { f.frame = QRect(17, 13, 20, 10); }));
        row("background colour past the table",
            with([](Form& f) { f.frame = QRect(1, 1, 30, 20); f.colours = 4; f.background = 200; }));
        row("screen of 0 x 0, frame from the corner", with([](Form& f) { f.screen = QSize(0, 0); f.frame = QRect(0, 0, 30, 20); }));
        row("screen of 0 x 0, frame away from the corner",
            with([](Form& f) { f.screen = QSize(0, 0); f.frame = QRect(6, 3, 30, 20); }));
        row("interlaced", with([](Form& f) { f.interlaced = true; }));
        row("interlaced, transparent colour", with([](Form& f) { f.interlaced = true; f.transparent = 7; }));
        row("interlaced frame inside the screen", with([](Form& f) { f.interlaced = true; f.frame = QRect(3, 2, 30, 19); }));
        for (const int h : {1, 2, 5, 6, 7, 8, 9, 16, 17})
            QTest::newRow(qPrintable(QStringLiteral("interlaced frame of %1 rows").arg(h)))
                << with([h](Form& f) { f.interlaced = true; f.screen = QSize(11, h); });
        for (const int colours : {8, 32, 128})
            QTest::newRow(qPrintable(QStringLiteral("codes from %1 bits").arg(GifFixtures::TableBits(colours) + 2)))
                << with([colours](Form& f) { f.colours = colours; });
        for (const int size : {8, 9, 11})
            QTest::newRow(qPrintable(QStringLiteral("codes from %1 bits for 4 colours").arg(size + 1)))
                << with([size](Form& f) { f.colours = 4; f.codeSize = size; });
        row("no clear code at the start", with([](Form& f) { f.clearFirst = false; }));
        const auto full = [&](GifFixtures::Clears clears) {
            return with([clears](Form& f) { f.screen = QSize(150, 97); f.pixel = Noise; f.clears = clears; });
        };
        row("table cleared once full", full(GifFixtures::Clears::WhenFull));
        row("full table kept for a while", full(GifFixtures::Clears::Late));
        row("full table never cleared", full(GifFixtures::Clears::Never));
        row("data without its end code", with([](Form& f) { f.endCode = false; }));
        row("pixels past the frame's end, below it",
            with([](Form& f) { f.frame = QRect(2, 0, 30, 10); f.extraPixels = 75; }));
        row("pixels past the screen's end", with([](Form& f) { f.extraPixels = 100; }));
        row("extensions before the frame, a second frame after",
            with([](Form& f) { f.extensions = true; f.secondFrame = true; f.transparent = 1; }));
        row("GIF87a", with([](Form& f) { f.gif87 = true; }));
        // Cut short: Qt's reader shows what came of the frame once any of its
        // data did, the rest as it stood.
        const auto cut = [](const QByteArray& b, double part) {
            return b.left(DataAt(b) + qsizetype(double(b.size() - DataAt(b)) * part));
        };
        Form large = base;
        large.screen = QSize(64, 48);
        large.pixel = Noise;
        row("cut in its data", cut(Gif(large), 0.6));
        const QByteArray whole = Gif(large);
        row("cut after its first byte of data", whole.left(DataAt(whole) + 3));
        row("no data at all", whole.left(DataAt(whole) + 1) + QByteArray("\x00\x3B", 2));
        large.frame = QRect(4, 5, 50, 40);
        large.transparent = 4;
        row("frame on its transparent colour cut in its data", cut(Gif(large), 0.5));
        large.frame = QRect();
        large.transparent = -1;
        large.interlaced = true;
        row("interlaced, cut in its first pass", cut(Gif(large), 0.1));
        row("interlaced, cut in its second pass", cut(Gif(large), 0.2));
        row("interlaced, cut in its last pass", cut(Gif(large), 0.8));
        large.transparent = 9;
        row("interlaced, transparent colour, cut in its third pass", cut(Gif(large), 0.4));
    }
    void showsWhatQtShows()
    {
        QFETCH(QByteArray, bytes);
        const QImage qt = QtRead(bytes);
        QVERIFY(!qt.isNull());
        const std::optional<DecodedPicture> whole = Read(bytes);
        QVERIFY(whole);
        QCOMPARE(whole->failure, PictureFailure::None);
        QCOMPARE(whole->image.format(), qt.format());
        QCOMPARE(whole->fullSize, qt.size());
        QCOMPARE(whole->depth, qt.depth());
        QCOMPARE(whole->resolution, 72);
        const QString wholeDifference = Difference(whole->image, qt, 0);
        QVERIFY2(wholeDifference.isEmpty(), qPrintable(wholeDifference));
        for (const int longSide : {20, 12}) {
            const RowReader::Want want{QSize(), longSide};
            const int k = RowReader::Fraction(qt.size(), want);
            const std::optional<DecodedPicture> reduced = Read(bytes, want);
            QVERIFY(reduced && !reduced->IsNull());
            QCOMPARE(reduced->fullSize, qt.size());
            const QString difference = Difference(reduced->image, BlockMeans(qt, k), 1);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("at 1/%1: %2").arg(k).arg(difference)));
        }
    }

    // Qt's reader shows an interlaced frame of three or four rows with its
    // rows out of place and one of them twice; here they stand where they
    // belong, as in the same picture stored without interlacing.
    void interlacedFramesOfThreeAndFourRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("three rows") << 3;
        QTest::newRow("four rows") << 4;
    }
    void interlacedFramesOfThreeAndFourRows()
    {
        QFETCH(int, rows);
        Form f;
        f.screen = QSize(9, rows);
        f.pixel = [](int x, int y) { return x + 16 * y; };
        const QImage plain = QtRead(Gif(f));
        f.interlaced = true;
        const DecodedPicture read = PictureDecoder::Decode(Put(QStringLiteral("interlaced.gif"), Gif(f)));
        QCOMPARE(read.failure, PictureFailure::None);
        const QString difference = Difference(read.image, plain, 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Forms Qt's reader shows in ways of its own are not read here: the
    // program's decoder process shows them as before.
    void leavesOddFormsToTheDecoderProcess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sameAsQt");
        Form f;
        f.screen = QSize(37, 23);
        const auto with = [&](const std::function<void(Form&)>& change) {
            Form g = f;
            change(g);
            return Gif(g);
        };
        QTest::newRow("frame past the screen's right edge") << with([](Form& g) { g.frame = QRect(20, 0, 30, 23); }) << true;
        QTest::newRow("frame taller than the screen") << with([](Form& g) { g.frame = QRect(0, 3, 37, 30); }) << true;
        QTest::newRow("interlaced, pixels past the frame's end")
            << with([](Form& g) { g.interlaced = true; g.frame = QRect(0, 0, 37, 12); g.extraPixels = 80; }) << true;
        // Qt paints the screen with a colour of a table not yet read.
        QTest::newRow("local table under a frame smaller than the screen")
            << with([](Form& g) { g.localTable = true; g.frame = QRect(2, 2, 20, 10); }) << false;
        QByteArray control = Gif(f);
        control.insert(DataAt(control) - 10, QByteArray("\x21\xF9\x03\x01\x00\x00\x00", 7));
        QTest::newRow("control extension of 3 bytes") << control << false;
        // Clear, a code past the table, end.
        QByteArray wild = Gif(f);
        wild.truncate(DataAt(wild));
        wild += QByteArray("\x02\x02\x7C\x01\x00\x3B", 6);
        QTest::newRow("code past the table") << wild << true;
    }
    void leavesOddFormsToTheDecoderProcess()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sameAsQt);
        QVERIFY(!Read(bytes));
        const DecodedPicture shown = PictureDecoder::Decode(Put(QStringLiteral("odd.gif"), bytes));
        const QImage qt = QtRead(bytes);
        QCOMPARE(shown.IsNull(), qt.isNull());
        if (!sameAsQt || qt.isNull())
            return;
        const QString difference = Difference(shown.image, qt, 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A screen that gives no width or no height takes, for that side, the
    // first frame's reach from the screen's corner, as Qt's reader paints
    // it; the file is no liar for it.
    void screenWithoutASide_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("no height") << QSize(40, 0);
        QTest::newRow("no width") << QSize(0, 50);
        QTest::newRow("neither") << QSize(0, 0);
        QTest::newRow("no height, narrower than the frame") << QSize(10, 0);
    }
    void screenWithoutASide()
    {
        QFETCH(QSize, screen);
        Form f;
        f.screen = screen;
        f.frame = QRect(5, 7, 20, 30);
        const QByteArray bytes = Gif(f);
        const QImage qt = QtRead(bytes);
        QVERIFY(!qt.isNull());
        const QString path = Put(QStringLiteral("sideless.gif"), bytes);
        const DecodedPicture shown = PictureDecoder::Decode(path);
        QCOMPARE(shown.failure, PictureFailure::None);
        QCOMPARE(shown.fullSize, qt.size());
        const QString difference = Difference(shown.image, qt, 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(PictureDecoder::DecodeSmall(path, 8).fullSize, qt.size());
    }

    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Form f;
        f.screen = QSize(37, 23);
        f.extensions = true;
        const QByteArray whole = Gif(f);
        QTest::newRow("cut in its screen descriptor") << whole.left(10);
        QTest::newRow("cut in its colour table") << whole.left(100);
        QTest::newRow("cut in an extension") << whole.left(13 + 768 + 5);
        QTest::newRow("cut in its frame descriptor") << whole.left(DataAt(whole) - 4);
        QTest::newRow("cut before its data") << whole.left(DataAt(whole) + 2);
        QTest::newRow("trailer before any frame") << whole.left(13 + 768) + char(0x3B);
        QTest::newRow("no block where one should start") << whole.left(13 + 768) + char(0x00) + whole.mid(13 + 768);
        // Screen and frame of 16000 x 16000, a table of two colours.
        QByteArray liar("GIF89a\x80\x3E\x80\x3E\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
        liar += QByteArray("\x2C\x00\x00\x00\x00\x80\x3E\x80\x3E\x00", 10);
        liar += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);  // clear, pixel 0, end
        QTest::newRow("frame of 16000 x 16000 holding one pixel") << liar;
    }
    void refusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<DecodedPicture> read = Read(bytes);
        QVERIFY(read);
        QCOMPARE(read->failure, PictureFailure::Damaged);
    }

    // A 35-byte file of a 16000 x 16000 screen becomes a thumbnail and a
    // fitted picture read at their fraction, in the program, without a
    // picture of the screen's gigabyte anywhere.
    void hugeScreenIsReadReduced()
    {
        Form f;
        f.screen = QSize(16000, 16000);
        f.frame = QRect(0, 0, 1, 1);
        f.colours = 2;
        f.background = 1;
        f.pixel = [](int, int) { return 0; };
        const QString path = Put(QStringLiteral("screen.gif"), Gif(f));
        const QRgb background = GifFixtures::Colour(1) | 0xff000000;
        MemoryFigures::ResetPeak();
        const double before = MemoryFigures::RssMb();
        const DecodedPicture thumb = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(thumb.failure, PictureFailure::None);
        QCOMPARE(thumb.fullSize, QSize(16000, 16000));
        QVERIFY2(thumb.image.width() <= 140, qPrintable(QString::number(thumb.image.width())));
        QCOMPARE(thumb.image.pixel(thumb.image.width() / 2, thumb.image.height() - 1), background);
        const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(1600, 1000));
        QCOMPARE(fitted.failure, PictureFailure::None);
        QVERIFY2(fitted.image.height() <= 1000, qPrintable(QString::number(fitted.image.height())));
        QCOMPARE(fitted.image.pixel(fitted.image.width() - 1, fitted.image.height() - 1), background);
        const double peak = MemoryFigures::PeakMb() - before;
        QVERIFY2(peak < 100, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
    }

    void hearsCancel()
    {
        Form f;
        f.screen = QSize(400, 300);
        const std::atomic<bool> stop{true};
        const PictureDecoder::CancelScope scope(&stop);
        const std::optional<DecodedPicture> read = Read(Gif(f));
        QVERIFY(read);
        QCOMPARE(read->failure, PictureFailure::Cancelled);
    }
};

VARO_TEST_GUI_MAIN(TestGifRows)
#include "test_gifrows.moc"
