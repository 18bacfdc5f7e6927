// TIFF pages of the common forms read by rows in the program: each as Qt's
// reader shows it, pixel for pixel when wanted whole, by the mean of each
// block when reduced; the forms and the damaged files it does not take are
// left, the file at its start, to the decoder process; a read no longer
// wanted stops; one past the picture memory, or written as one strip, costs
// the picture at its fraction and a row.
#include "badpictures.h"
#include "media/decode/decodedforms.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/rowreader.h"
#include "testutils/filebytes.h"
#include "testutils/memoryfigures.h"
#include "testutils/testmain.h"
#include "tifffixtures.h"

#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <optional>

using namespace TiffFixtures;

namespace {

// The predictor libtiff reads for the first page (1 for a coding that has
// none).
int PredictorOf(const QString& path)
{
    // libtiff opens the file by its path in the local encoding. A file it cannot open gives -1, a
    // predictor no row expects, so the comparison in formsShowAsQtShowsThem fails instead of
    // passing by chance.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return -1;
    // Both start at 1, and TIFFGetFieldDefaulted fills in libtiff's default when a tag is absent.
    // A file with no predictor tag therefore reports 1.
    uint16_t predictor = 1, compression = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Only LZW and deflate are asked for a predictor. For raw, PackBits or any other coding the
    // answer stays 1, which is what those rows expect.
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    // The handle is closed before returning. The predictor is a plain copy, so it outlives the
    // handle.
    TIFFClose(tif);
    return predictor;
}

// Where the entry for `tag` stands in a little-endian file's first
// directory; -1 when it has none.
qsizetype EntryAt(const QByteArray& b, int tag)
{
    // The header's bytes 4 to 7 give the offset of the first directory, read little-endian. A
    // big-endian file would give a wrong offset here, so the helpers are used only on files made
    // little-endian by this test's fixtures.
    const qsizetype ifd = qsizetype(qFromLittleEndian<quint32>(b.constData() + 4));
    // The directory opens with a two-byte count of its entries.
    const int n = qFromLittleEndian<quint16>(b.constData() + ifd);
    for (int i = 0; i < n; ++i) {
        // Each entry is 12 bytes and follows the count. For example, with the directory at 1000,
        // entry 3 stands at 1000 + 2 + 36 = 1038.
        const qsizetype e = ifd + 2 + qsizetype(i) * 12;
        // An entry's first two bytes are its tag. The first entry with a matching tag wins.
        if (qFromLittleEndian<quint16>(b.constData() + e) == tag)
            return e;
    }
    // The directory holds no entry for this tag.
    return -1;
}

// The value field of a one-value entry set to `value` (a 32-bit value);
// the entry's tag becomes `renamed` when given.
QByteArray WithEntry(QByteArray b, int tag, quint32 value, int renamed = -1)
{
    // A missing tag gives an empty array. damagedFilesAreLeft rejects an empty row, so a fixture
    // without the tag fails loudly instead of testing nothing.
    const qsizetype e = EntryAt(b, tag);
    if (e < 0)
        return {};
    // The new tag number is written over the old one. The file then holds the value under
    // `renamed` and has no entry for `tag` at all. The entries are not re-sorted.
    if (renamed >= 0)
        qToLittleEndian<quint16>(quint16(renamed), b.data() + e);
    // An entry of type 3, a 16-bit short in TIFF, keeps its value in the first two bytes of the
    // value field. Only those bytes are written. Any other type gets all four.
    if (qFromLittleEndian<quint16>(b.constData() + e + 2) == 3)
        qToLittleEndian<quint16>(quint16(value), b.data() + e + 8);
    else
        qToLittleEndian<quint32>(value, b.data() + e + 8);
    // `b` was taken by value, so the caller's bytes are left unchanged.
    return b;
}

} // namespace

// Reads TIFFs with RowReader::ReadTiffStrips in the test's own process. It checks pixels against
// Qt's reader, checks that declined files come back as no answer with the file at its start, and
// checks the memory a read costs. The files live in m_dir and are shared between tests.
class TestTiffStrips : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set by initTestCase. When it is false, rows that need ImageMagick are skipped, but rows made
    // by Qt's own writer still run.
    bool m_convert = false;

    // striped.tif and the large_*.tif files are made once and reused by later tests through this
    // directory.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // A file of the row's name made by `maker`: ImageMagick's arguments, or
    // "qt <format>" for Qt's own writer (LZW) from the picture in that form.
    QString Make(const QString& maker, bool alpha)
    {
        // The data tag becomes the file name, with each character other than a letter or digit
        // made an underscore. For example, "RGB 8, LZW, 300 dpi" gives RGB_8__LZW__300_dpi.tif.
        QString name = QString::fromLatin1(QTest::currentDataTag());
        for (QChar& c : name)
            c = c.isLetterOrNumber() ? c : QLatin1Char('_');
        const QString path = Path(name + QStringLiteral(".tif"));
        // ImageMagick and Qt's writer both start from this same picture, with alpha only when the
        // row asks for it.
        const QImage source = Source(QSize(403, 297), alpha);
        if (maker.startsWith(QStringLiteral("qt "))) {
            const QString form = maker.mid(3);
            // "rgb", "rgba" and "rgba unmarked" keep the source as it is. Only mono, indexed and
            // grey are converted first.
            QImage image = form == QStringLiteral("mono") ? source.convertToFormat(QImage::Format_Mono)
                : form == QStringLiteral("indexed")       ? source.convertToFormat(QImage::Format_Indexed8)
                : form == QStringLiteral("grey")          ? source.convertToFormat(QImage::Format_Grayscale8)
                                                          : source;
            QImageWriter writer(path, "tiff");
            // Compression 1 asks Qt's TIFF writer for LZW, matching the COMPRESSION_LZW that the
            // Qt rows expect.
            writer.setCompression(1);
            // An empty path tells formsShowAsQtShowsThem that the file could not be made.
            if (!writer.write(image))
                return {};
            // Its alpha unmarked: the fourth sample is taken for alpha all
            // the same.
            if (form == QStringLiteral("rgba unmarked")
                && !TestUtils::WriteAll(path, WithEntry(TestUtils::ReadAll(path), 338, 0, 65000)))
                return {};
            return path;
        }
        // ImageMagick's arguments are split on single spaces, so no argument may hold a space.
        return BadPictures::Convert(source, QStringLiteral("TIFF"), path, maker.split(QLatin1Char(' '))) ? path
                                                                                                            : QString();
    }

    // Opens the file itself, so each read starts at position 0. A file that cannot be opened gives
    // a failed picture, not an empty optional, so tests expecting the read to be declined fail on
    // it.
    std::optional<DecodedPicture> Read(const QString& path, const RowReader::Want& want, qint64* pos = nullptr)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return DecodedPicture::Failed(PictureFailure::Unreadable);
        std::optional<DecodedPicture> read = RowReader::ReadTiffStrips(file, want);
        // The position after the read is reported, whether the reader took the page or declined
        // it. Every test that passes `pos` requires 0.
        if (pos)
            *pos = file.pos();
        return read;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_convert = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
        // A 300×200 LZW file in strips of 16 rows. The damaged rows are cut from it, and the
        // cancel test reads it.
        QVERIFY(StripedTiff(Path(QStringLiteral("striped.tif")), 300, 200, 16));
    }

    // Each form taken, whole (Qt's picture in the form the program draws,
    // pixel for pixel), at its own size for a larger view, fitted and as a
    // thumbnail (the mean of each block of Qt's picture).
    void formsShowAsQtShowsThem_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<Form>("form");
        // The predictor the file must carry. This proves the differenced and plain paths are
        // really both exercised.
        QTest::addColumn<int>("predictor");
        // The largest channel difference allowed for reduced reads. Whole reads are compared
        // exactly whatever this says.
        QTest::addColumn<int>("tolerance");
        const Form rgb8{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW};
        const Form rgba8{PHOTOMETRIC_RGB, 8, 4, COMPRESSION_ADOBE_DEFLATE};
        // The predictor is forced to 1 here so that LZW without differencing is covered.
        QTest::newRow("RGB 8, LZW, 300 dpi")
            << "-depth 8 -compress LZW -define tiff:predictor=1 -units PixelsPerInch -density 300" << false << rgb8 << 1
            << 0;
        QTest::newRow("RGB 8, LZW, differenced") << "-depth 8 -compress LZW -define tiff:predictor=2" << false << rgb8
                                                 << 2 << 0;
        // 297 rows a strip is the whole height, so the page is a single strip.
        QTest::newRow("RGB 8, LZW, one strip") << "-depth 8 -compress LZW -define tiff:rows-per-strip=297" << false
                                               << rgb8 << 2 << 0;
        // Big-endian and uncompressed. PredictorOf does not look for a predictor in a raw file, so
        // 1 is expected.
        QTest::newRow("RGB 8, big endian, raw") << "-depth 8 -compress None -endian MSB" << false
                                                << Form{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE} << 1 << 0;
        // 16-bit rows allow a difference of 2 when reduced. Wanted whole, they are declined, as
        // formsShowAsQtShowsThem checks.
        QTest::newRow("RGB 16, deflate, differenced")
            << "-depth 16 -compress Zip -define tiff:predictor=2" << false
            << Form{PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE} << 2 << 2;
        QTest::newRow("RGB 16, big endian, LZW, differenced")
            << "-depth 16 -compress LZW -endian MSB -define tiff:predictor=2" << false
            << Form{PHOTOMETRIC_RGB, 16, 3, COMPRESSION_LZW} << 2 << 2;
        QTest::newRow("RGBA 8, unassociated, deflate") << "-depth 8 -compress Zip" << true << rgba8 << 2 << 0;
        QTest::newRow("RGBA 8, associated, deflate")
            << "-depth 8 -compress Zip -define tiff:alpha=associated" << true << rgba8 << 2 << 0;
        QTest::newRow("RGBA 8, unspecified, deflate")
            << "-depth 8 -compress Zip -define tiff:alpha=unspecified -define tiff:predictor=1" << true << rgba8 << 1
            << 0;
        QTest::newRow("RGBA 16, unassociated, LZW")
            << "-depth 16 -compress LZW" << true << Form{PHOTOMETRIC_RGB, 16, 4, COMPRESSION_LZW} << 2 << 2;
        QTest::newRow("grey 8, PackBits, 40 per cm")
            << "-colorspace Gray -depth 8 -compress RLE -units PixelsPerCentimeter -density 40" << false
            << Form{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_PACKBITS} << 1 << 0;
        QTest::newRow("grey 8, min-is-white")
            << "-colorspace Gray -depth 8 -compress LZW -define quantum:polarity=min-is-white" << false
            << Form{PHOTOMETRIC_MINISWHITE, 8, 1, COMPRESSION_LZW} << 1 << 0;
        QTest::newRow("grey 16, deflate") << "-colorspace Gray -depth 16 -compress Zip" << false
                                          << Form{PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_ADOBE_DEFLATE} << 2 << 2;
        QTest::newRow("1 bit, min-is-white") << "-monochrome -depth 1 -define quantum:polarity=min-is-white" << false
                                             << Form{PHOTOMETRIC_MINISWHITE, 1, 1} << 1 << 0;
        QTest::newRow("1 bit, min-is-black, PackBits") << "-monochrome -depth 1 -compress RLE" << false
                                                       << Form{PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_PACKBITS} << 1
                                                       << 0;
        QTest::newRow("palette 8") << "-depth 8 -type Palette -compress LZW" << false
                                   << Form{PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_LZW} << 1 << 0;
        QTest::newRow("palette 4") << "-colors 16 -type Palette -depth 4" << false << Form{PHOTOMETRIC_PALETTE, 4, 1}
                                   << 1 << 0;
        QTest::newRow("palette 1") << "-colors 2 -type Palette -depth 1" << false << Form{PHOTOMETRIC_PALETTE, 1, 1}
                                   << 1 << 0;
        QTest::newRow("Qt's RGB") << "qt rgb" << false << Form{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW} << 1 << 0;
        QTest::newRow("Qt's RGBA") << "qt rgba" << true << Form{PHOTOMETRIC_RGB, 8, 4, COMPRESSION_LZW} << 1 << 0;
        // Qt's RGBA file with its alpha entry renamed by Make. The fourth sample must still be
        // read as alpha.
        QTest::newRow("Qt's RGBA, alpha unmarked")
            << "qt rgba unmarked" << true << Form{PHOTOMETRIC_RGB, 8, 4, COMPRESSION_LZW} << 1 << 0;
        QTest::newRow("Qt's 1 bit") << "qt mono" << false << Form{PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_LZW} << 1
                                    << 0;
        QTest::newRow("Qt's palette") << "qt indexed" << false << Form{PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_LZW}
                                      << 1 << 0;
        QTest::newRow("Qt's grey") << "qt grey" << false << Form{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW} << 1
                                   << 0;
    }
    void formsShowAsQtShowsThem()
    {
        QFETCH(QString, maker);
        QFETCH(bool, alpha);
        QFETCH(Form, form);
        QFETCH(int, predictor);
        QFETCH(int, tolerance);
        // Qt rows make their file without ImageMagick, so only the other rows are skipped.
        if (!m_convert && !maker.startsWith(QStringLiteral("qt ")))
            QSKIP("ImageMagick's convert is not installed (scripts/deps.sh installs it)");
        const QString path = Make(maker, alpha);
        QVERIFY(!path.isEmpty());
        // The file must really be in the row's form, or the row would test some other path.
        const QString wrong = Differs(form, FormOf(path));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(PredictorOf(path), predictor);
        const QtShows qt = ReadByQt(path);
        QVERIFY(!qt.image.isNull());
        const bool deep = form.bits == 16;

        struct Way {
            const char* name;
            RowReader::Want want;
        };
        // "own size" asks for a long side of 1000, beyond the picture's 403, so it reads at full
        // size through the reducing path. "whole" asks for nothing, and its result must match Qt
        // pixel for pixel.
        const Way ways[] = {{"whole", {}},
                            {"own size", {QSize(), 1000}},
                            {"fitted", {QSize(200, 150), 0}},
                            {"thumbnail", {QSize(), 100}}};
        for (const Way& way : ways) {
            const QByteArray where = QByteArray(way.name) + ": ";
            qint64 pos = -1;
            const std::optional<DecodedPicture> read = Read(path, way.want, &pos);
            // The reader must leave the file at its start whether it reads or declines, so the
            // decoder process can read the same file afterwards.
            QCOMPARE(pos, 0);
            // Whole means neither a long side nor a box to fit into.
            const bool whole = way.want.longSide == 0 && way.want.fitInto.isEmpty();
            // A deep picture wanted whole is shown at its depth, by Qt.
            if (whole && deep) {
                QVERIFY2(!read, where.constData());
                continue;
            }
            QVERIFY2(read && read->failure == PictureFailure::None, where.constData());
            QCOMPARE(read->fullSize, qt.image.size());
            QCOMPARE(read->depth, qt.image.depth());
            QCOMPARE(read->resolution, qt.resolution);
            if (whole) {
                // Whole reads must match Qt's picture after the program's own conversion for
                // drawing, both in format and in every pixel. Mismatch is asked only to describe a
                // failure.
                const QImage drawn = DecodedForms::Drawable(qt.image);
                QCOMPARE(read->image.format(), drawn.format());
                QVERIFY2(read->image == drawn,
                         qPrintable(where + Mismatch(read->image, drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied), 0).toUtf8()));
            } else {
                // Reduced reads are compared with the mean of each block of Qt's picture, at the
                // size the reader chose.
                const QString mismatch = Mismatch(read->image, BlockMeans(qt.image, read->image.size()), tolerance);
                QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch.toUtf8()));
            }
        }
    }

    // Forms read elsewhere: nothing, the file at its start.
    void otherFormsAreLeft_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("format");
        QTest::newRow("tiled") << "-depth 8 -define tiff:tile-geometry=64x64" << "TIFF";
        QTest::newRow("JPEG coded") << "-depth 8 -compress JPEG" << "TIFF";
        QTest::newRow("CMYK") << "-depth 8 -colorspace CMYK" << "TIFF";
        QTest::newRow("planes apart") << "-depth 8 -interlace plane" << "TIFF";
        QTest::newRow("turned") << "-depth 8 -orient RightTop" << "TIFF";
        QTest::newRow("grey with alpha") << "-colorspace Gray -depth 8 -alpha on" << "TIFF";
        QTest::newRow("fax coded") << "-monochrome -compress Group4" << "TIFF";
        QTest::newRow("BigTIFF") << "-depth 8 -compress LZW" << "TIFF64";
        QTest::newRow("floats") << "-depth 32 -define quantum:format=floating-point" << "TIFF";
    }
    void otherFormsAreLeft()
    {
        QFETCH(QString, args);
        QFETCH(QString, format);
        if (!m_convert)
            QSKIP("ImageMagick's convert is not installed (scripts/deps.sh installs it)");
        const QString path = Path(QStringLiteral("other.tif"));
        // Only the "grey with alpha" row names alpha, so only it is given a source with alpha.
        QVERIFY(BadPictures::Convert(Source(QSize(120, 90), args.contains(QStringLiteral("alpha"))), format, path,
                                     args.split(QLatin1Char(' '))));
        // Each file is tried wanted whole and as a 50-pixel thumbnail. Both must be declined.
        for (const RowReader::Want& want : {RowReader::Want{}, RowReader::Want{QSize(), 50}}) {
            qint64 pos = -1;
            QVERIFY(!Read(path, want, &pos));
            QCOMPARE(pos, 0);
        }
    }

    // Files whose data cannot give their page are left to the decoder
    // process, which refuses them as before.
    void damagedFilesAreLeft_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray lzw = TestUtils::ReadAll(Path(QStringLiteral("striped.tif")));
        // The strips come before the directory, so bytes 8 up to the directory offset are strip
        // data alone.
        const qint64 directory = qFromLittleEndian<quint32>(lzw.constData() + 4);
        QByteArray spoilt = lzw;
        // For example, byte 8 becomes 0xFF − 56 = 0xC7 and byte 10 becomes 0xFF − 6 = 0xF9. The
        // directory itself stays intact.
        for (qint64 i = 8; i < directory; ++i)
            spoilt[i] = char(0xFF - (i * 7 & 0x3F));
        QTest::newRow("LZW strips of nonsense") << spoilt;
        QTest::newRow("cut inside its directory") << lzw.left(int(directory) + 10);
        QTest::newRow("header alone") << lzw.left(8);
        // striped.tif has 13 strips, 200 rows at 16 a strip. The value field of this entry
        // therefore holds where the strips' byte counts stand, not a count.
        const qsizetype counts = EntryAt(lzw, 279);
        const quint32 countsAt = qFromLittleEndian<quint32>(lzw.constData() + counts + 8);
        QByteArray shortStrip = lzw;
        // The first strip's count is halved, so its coded data ends early.
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(lzw.constData() + countsAt) / 2, shortStrip.data() + countsAt);
        QTest::newRow("a strip's bytes end early") << shortStrip;
        QByteArray past = lzw;
        // The first strip's count is set to the whole file's size, so the strip runs past the end.
        qToLittleEndian<quint32>(quint32(lzw.size()), past.data() + countsAt);
        QTest::newRow("a strip past the end") << past;
        const QByteArray raw = Uncompressed(64, 48);
        // Removes the last 20 rows of 64 pixels at 3 bytes each, 3840 bytes.
        QTest::newRow("cut inside its pixels") << raw.left(raw.size() - 64 * 3 * 20);
        // The entry's tag is renamed and its value set to 2, so the page gains the renamed entry
        // and loses the original one.
        QTest::newRow("signed samples") << WithEntry(raw, 278, 2, 339);
        QTest::newRow("bits reversed") << WithEntry(raw, 278, 2, 266);
        QTest::newRow("rows per strip none") << WithEntry(raw, 278, 0);
        QTest::newRow("an unknown photometric") << WithEntry(raw, 262, 9);
    }
    void damagedFilesAreLeft()
    {
        QFETCH(QByteArray, bytes);
        // WithEntry returns nothing when its tag is missing. This keeps an empty file from passing
        // as declined.
        QVERIFY(!bytes.isEmpty());
        const QString path = Path(QStringLiteral("damaged.tif"));
        QVERIFY(TestUtils::WriteAll(path, bytes));
        for (const RowReader::Want& want : {RowReader::Want{}, RowReader::Want{QSize(), 50}}) {
            qint64 pos = -1;
            QVERIFY(!Read(path, want, &pos));
            QCOMPARE(pos, 0);
        }
    }

    // The raw file these cases start from is itself read here.
    void rawFileIsRead()
    {
        // Proves the raw file itself is taken. The rows derived from it are then declined for
        // their one change, not for their form.
        const QString path = Path(QStringLiteral("raw.tif"));
        QVERIFY(TestUtils::WriteAll(path, Uncompressed(64, 48)));
        const std::optional<DecodedPicture> read = Read(path, {});
        QVERIFY(read && read->failure == PictureFailure::None);
        const QString mismatch = Mismatch(read->image, ReadByQt(path).image.convertToFormat(QImage::Format_ARGB32_Premultiplied), 0);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A read no longer wanted stops.
    void cancelledReadStops()
    {
        // Cancellation is set before the read starts, so the read never begins its work.
        const std::atomic<bool> stop{true};
        const PictureDecoder::CancelScope scope(&stop);
        const std::optional<DecodedPicture> read = Read(Path(QStringLiteral("striped.tif")), {QSize(), 100});
        // A cancelled read gives an answer, not an empty optional, so it is not passed on to the
        // decoder process.
        QVERIFY(read.has_value());
        QCOMPARE(read->failure, PictureFailure::Cancelled);
    }

    // A page over the picture memory opens at the largest fraction that
    // fits; one written as a single strip costs the picture at its fraction
    // and a row, not its full size.
    void largePagesCostTheirFraction_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<int>("stripRows");
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("size");
        // 17000 × 16000 at 4 bytes is about 1038 MB. Read whole, it opens at a half, 8500 × 8000.
        QTest::newRow("past the memory, whole") << QSize(17000, 16000) << 64 << QSize() << 0 << QSize(8500, 8000);
        QTest::newRow("past the memory, thumbnail") << QSize(17000, 16000) << 64 << QSize() << 160 << QSize(162, 153);
        // Strips of 6000 rows make the 8000 × 6000 page one strip. The thumbnail is 1/50 of it and
        // the fitted read 1/5.
        QTest::newRow("one strip, thumbnail") << QSize(8000, 6000) << 6000 << QSize() << 160 << QSize(160, 120);
        QTest::newRow("one strip, fitted") << QSize(8000, 6000) << 6000 << QSize(1600, 1200) << 0 << QSize(1600, 1200);
    }
    void largePagesCostTheirFraction()
    {
        QFETCH(QSize, full);
        QFETCH(int, stripRows);
        QFETCH(QSize, fitInto);
        QFETCH(int, longSide);
        QFETCH(QSize, size);
        const QString path = Path(QStringLiteral("large_%1_%2.tif").arg(full.width()).arg(stripRows));
        if (!QFile::exists(path))
            QVERIFY(StripedTiff(path, uint32_t(full.width()), uint32_t(full.height()), uint32_t(stripRows)));
        // The peak is reset and the resident size taken before the read. Only memory gained during
        // the read counts.
        MemoryFigures::ResetPeak();
        const double before = MemoryFigures::RssMb();
        const std::optional<DecodedPicture> read = Read(path, {fitInto, longSide});
        const double peak = MemoryFigures::PeakMb() - before;
        QVERIFY(read && read->failure == PictureFailure::None);
        QCOMPARE(read->fullSize, full);
        QCOMPARE(read->image.size(), size);
        for (int stripe = 0; stripe < 4; ++stripe) {
            // The middle row is sampled at the centres of the first, third, fifth and seventh
            // eighths of the width. At 8500 wide that is x = 1062, 3187, 5312 and 7437. Alpha is
            // ignored.
            const QRgb got = read->image.pixel((2 * stripe + 1) * size.width() / 8, size.height() / 2);
            QCOMPARE(qRgb(qRed(got), qGreen(got), qBlue(got)), kStripes[stripe]);
        }
        // The picture, a row of samples and colours, a piece of the file.
        const double allowed = double(size.width()) * size.height() * 4 / (1 << 20) + 16;
        // For 8500 × 8000 the limit is 272,000,000 / 1,048,576 + 16 ≈ 275 MB. For the one-strip
        // page fitted to 1600 × 1200 it is about 23 MB, far below the 183 MB of the whole page.
        QVERIFY2(peak < allowed, qPrintable(QStringLiteral("%1 MB at the peak, %2 allowed").arg(peak).arg(allowed)));
    }
};

VARO_TEST_GUI_MAIN(TestTiffStrips)
#include "test_tiffstrips.moc"
