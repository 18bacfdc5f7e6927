// ImageMagick's readers as the decoder process runs them: a PICT is weighed
// by everything its opcodes make ImageMagick allocate, not by its frame, and
// honest ones still show; Qt's TIFF reader and ImageMagick's share libtiff
// in one process without one reporting into the other's leftovers.
#include "badpictures.h"
#include "browser/thumbs/decodebudget.h"
#include "media/decode/decoderchild.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/pictureweight.h"
#include "pictfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace PictFixtures;

Q_DECLARE_METATYPE(PictureFailure)

namespace {
constexpr qint64 MB = 1 << 20;

// A TIFF of `size`, as Qt writes it.
QByteArray Tiff(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "tiff").write(picture);
    return bytes;
}
} // namespace

class TestMagickReaders : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes) { return TestUtils::PutIn(m_dir, name, bytes); }

private Q_SLOTS:
    // What a PICT's opcodes declare, weighed before any decoder sees it:
    // its pixel maps (ImageMagick's tile at 16 bits a sample and a buffer of
    // at least 32 KB a row), a clipping region that resizes the canvas, a
    // QuickTime JPEG at its own size. A map whose rows the file does not
    // hold is damaged, one past ImageMagick's own limit too large.
    void pictIsWeighedByWhatItsOpcodesDeclare_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureFailure>("failure");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<qint64>("least");  // the charge is at least this
        const auto none = PictureFailure::None;
        QTest::newRow("frame of 64 x 64, direct map of 9000 x 9000")
            << Start(64, 64) + DirectMap(9000, 9000) + End() << none << QSize(64, 64) << 9000LL * 9000 * 8;
        QTest::newRow("the same in a PICT kept in another document")
            << Start(64, 64, true) + DirectMap(9000, 9000) + End() << none << QSize(64, 64) << 9000LL * 9000 * 8;
        QTest::newRow("a map of 9000 x 9000 behind a region and a comment")
            << Start(64, 64) + Word(0x0071) + Word(10) + Rect(0, 0, 8, 8) + Word(0x00A1) + Word(100) + Word(8)
                   + Long(0) + Word(0) + Word(0) + DirectMap(9000, 9000) + End()
            << none << QSize(64, 64) << 9000LL * 9000 * 8;
        QTest::newRow("map of 9000 x 9000 with ten of its rows")
            << Start(64, 64) + DirectMap(9000, 9000, 10) + End() << PictureFailure::Damaged << QSize() << 0LL;
        QTest::newRow("map of 20000 x 20000, past ImageMagick's area")
            << Start(64, 64) + DirectMap(20000, 20000, 0) + End() << PictureFailure::TooLarge << QSize() << 0LL;
        QTest::newRow("clipping region of 3000 x 2000 on a frame of 64 x 64")
            << Start(64, 64) + Clip(3000, 2000) + End() << none << QSize(3000, 2000) << 3000LL * 2000 * 12;
        QTest::newRow("QuickTime JPEG of 4000 x 3000 on a frame of 64 x 48")
            << Start(64, 48) + QuickTimeJpeg(4000, 3000) + End() << none << QSize(4000, 3000)
            << 4000LL * 3000 * 8;
    }
    void pictIsWeighedByWhatItsOpcodesDeclare()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureFailure, failure);
        QFETCH(QSize, canvas);
        QFETCH(qint64, least);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const PictureWeight::Weight weight = PictureWeight::Weigh(buffer, PictureWeight::Kind::Pict);
        QCOMPARE(weight.failure, failure);
        if (failure != PictureFailure::None)
            return;
        QCOMPARE(weight.canvas, canvas);
        QVERIFY2(weight.Bytes() >= least, qPrintable(QStringLiteral("charged %1 MB").arg(weight.Bytes() / MB)));
        // The thumbnails' budget charges the same.
        const QString path = Put(QStringLiteral("weighed.pict"), bytes);
        QVERIFY(DecodeBudget::Estimate(path, QStringLiteral("image")) >= least);
    }

    // Honest PICTs, and those whose clipping region is larger than their
    // frame, show at the size ImageMagick makes them, and their weighing is
    // not far above what they hold.
    void pictsShowWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(qRgb(40, 80, 200));
        const QString made = m_dir.filePath(QStringLiteral("made.pict"));
        QVERIFY(BadPictures::Convert(picture, QStringLiteral("PICT"), made));
        QFile f(made);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::newRow("300 x 200, written by ImageMagick") << f.readAll() << QSize(300, 200);
        QTest::newRow("a map of its frame's size") << Start(640, 480) + DirectMap(640, 480) + End() << QSize(640, 480);
        QTest::newRow("clipping region of 3000 x 2000") << Start(64, 64) + Clip(3000, 2000) + End() << QSize(3000, 2000);
    }
    void pictsShowWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const QString path = Put(QStringLiteral("shown.pict"), bytes);
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.fullSize, size);
        QCOMPARE(PictureDecoder::DecodeSmall(path, 70).failure, PictureFailure::None);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const qint64 charged = PictureWeight::Weigh(buffer, PictureWeight::Kind::Pict).Bytes();
        QVERIFY2(charged < qint64(size.width()) * size.height() * 40 + 64 * MB, qPrintable(QString::number(charged)));
    }

    // A 16-bit RGB PNG with a colour key goes to ImageMagick, whose libpng
    // allocates what a chunk declares before reading it: a chunk longer than
    // its file is damaged, refused before any decoder sees it; the honest
    // picture opens.
    void pngChunkLongerThanItsFileIsDamaged()
    {
        QImage picture(40, 30, QImage::Format_RGBX64);
        picture.fill(QColor(200, 40, 40));
        QByteArray png;
        QBuffer out(&png);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(QImageWriter(&out, "png").write(picture));
        QCOMPARE(int(png[24]), 16);  // depth
        QCOMPARE(int(png[25]), 2);  // RGB
        const auto chunk = [](const QByteArray& type, const QByteArray& data, quint32 length) {
            return Long(length) + type + data + Long(0);
        };
        // A colour key after the header.
        const QByteArray keyed = png.left(33) + chunk("tRNS", QByteArray(6, '\0'), 6) + png.mid(33);
        const QByteArray liar = keyed.left(keyed.size() - 12) + chunk("tEXt", "a", 0x60000000) + keyed.right(12);
        for (const auto& [bytes, failure] : {std::pair{keyed, PictureFailure::None}, std::pair{liar, PictureFailure::Damaged}}) {
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            const PictureWeight::Weight weight = PictureWeight::Weigh(buffer, PictureWeight::Kind::Png);
            QCOMPARE(weight.failure, failure);
            QCOMPARE(weight.magick, failure == PictureFailure::None);
            const DecodedPicture pic = PictureDecoder::Decode(Put(QStringLiteral("keyed.png"), bytes));
            QCOMPARE(pic.failure, failure);
            if (failure == PictureFailure::None)
                QCOMPARE(pic.fullSize, QSize(40, 30));
        }
    }

    // A TIFF that gives its width twice is weighed at the larger: libtiff
    // takes the first, whatever comes after.
    void tiffSizeGivenTwiceIsWeighedAtTheLarger()
    {
        const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
        const auto le32 = [&le16](int v) { return le16(v & 0xFFFF) + le16(v >> 16); };
        const auto entry = [&](int tag, int type, int value) {
            return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
        };
        const QList<std::pair<int, int>> tags = {{256, 16}, {257, 12}, {258, 8},  {259, 1}, {262, 1},
                                                 {273, 8},  {277, 1},  {279, 192}, {256, 1}};
        QByteArray tiff = QByteArray("II*\0", 4) + le32(8 + 192) + QByteArray(192, char(0x80)) + le16(int(tags.size()));
        for (const auto& [tag, value] : tags)
            tiff += entry(tag, tag == 273 || tag == 279 ? 4 : 3, value);
        tiff += le32(0);
        QBuffer buffer(&tiff);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const PictureWeight::Weight weight = PictureWeight::Weigh(buffer, PictureWeight::Kind::Tiff);
        QCOMPARE(weight.failure, PictureFailure::None);
        QCOMPARE(weight.canvas, QSize(16, 12));
        const DecodedPicture pic = PictureDecoder::Decode(Put(QStringLiteral("twice.tif"), tiff));
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.fullSize, QSize(16, 12));
    }

    // ImageMagick's TIFF coder takes libtiff's message handlers for the
    // whole process, and they report into its last read's exception, gone
    // by then. A decoder process serves files one after the other: a TIFF
    // ImageMagick read, then a damaged one for Qt's reader, is refused as
    // damaged, with nothing reported into what is gone.
    void qtsTiffReaderAfterImageMagicksTiffReader()
    {
        QBuffer first;
        first.setData(Tiff(QSize(40, 30)));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const DecodedPicture read = DecoderChild::DecodeAs(first, "TIFF", QSize(), 0);
        QCOMPARE(read.failure, PictureFailure::None);
        QCOMPARE(read.fullSize, QSize(40, 30));
        // Its first page's entries point past the file's end.
        QByteArray damaged = Tiff(QSize(40, 30));
        damaged.truncate(damaged.size() / 2);
        damaged.replace(4, 4, QByteArray("\x00\x00\x00\x7F", 4));
        QBuffer second;
        second.setData(damaged);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QVERIFY(DecoderChild::DecodeAs(second, "tiff", QSize(), 0).IsNull());
        QBuffer again;
        again.setData(Tiff(QSize(20, 10)));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(DecoderChild::DecodeAs(again, "TIFF", QSize(), 0).fullSize, QSize(20, 10));
    }
};

VARO_TEST_GUI_MAIN(TestMagickReaders)
#include "test_magickreaders.moc"
