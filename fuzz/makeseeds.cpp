// Writes the fuzz targets' seeds: small valid inputs of every form each
// reader meets, made by the tests' own fixtures and, for the targets whose
// inputs carry more than a file, in the targets' own input layouts. Run
// before the fuzz tests (the test fuzz_seeds) into the build tree
// (fuzz/seeds), so the seeds follow the structures and fixtures they come
// from. Each target's folder in FOLDER is made afresh:
//
//   makeseeds FOLDER
#include "../tests/favourites/favesfixture.h"
#include "../tests/media/decode/decoderkindsfixture.h"
#include "../tests/media/decode/giffixtures.h"
#include "../tests/media/decode/jpegfixtures.h"
#include "../tests/media/decode/pictfixtures.h"
#include "../tests/media/decode/pngfixtures.h"
#include "../tests/media/player/playerfixtures.h"
#include "../tests/media/view/viewfixtures.h"
#include "../tests/tags/id3bytes.h"
#include "answerinput.h"
#include "conversionsinput.h"
#include "media/decode/decoderwire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

QString g_root;
int g_failed = 0;

void Put(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString dir = QDir(g_root).filePath(QString::fromLatin1(target));
    static QSet<QString> made;
    if (!made.contains(dir)) {
        QDir(dir).removeRecursively();
        made.insert(dir);
    }
    QDir().mkpath(dir);
    if (bytes.isEmpty() || !TestUtils::WriteAll(QDir(dir).filePath(name), bytes)) {
        std::fprintf(stderr, "could not make %s/%s\n", target, qPrintable(name));
        ++g_failed;
    }
}

QByteArray Converted(const QImage& image, const char* kind, const QStringList& args = {})
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("out"));
    return BadPictures::Convert(image, QString::fromLatin1(kind), path, args) ? TestUtils::ReadAll(path) : QByteArray();
}

QByteArray FromFile(const std::function<bool(const QString&)>& make)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("out"));
    return make(path) ? TestUtils::ReadAll(path) : QByteArray();
}

// ConversionsInput::NameOf's choice for a file of this name.
quint8 NameIndex(const QString& name)
{
    if (name.endsWith(QLatin1String(".tga")))
        return 1;
    return name.endsWith(QLatin1String(".pict")) || name.endsWith(QLatin1String(".pct")) ? 2 : 0;
}

// GIFs of the forms read by rows in the program: interlaced, a frame on a
// larger screen, a local table, a full LZW table kept before its clear, and
// one cut short.
QList<std::pair<QString, QByteArray>> Gifs()
{
    using GifFixtures::Form;
    const auto gif = [](const std::function<void(Form&)>& change) {
        Form f;
        change(f);
        return GifFixtures::Gif(f);
    };
    const QByteArray noise = gif([](Form& f) {
        f.screen = QSize(80, 60);
        f.pixel = [](int x, int y) { return (x * 31 + y * 17 + x * y * 7) & 0xff; };
        f.clears = GifFixtures::Clears::Late;
    });
    return {
        {QStringLiteral("gif-interlaced.gif"), gif([](Form& f) { f.interlaced = true; f.transparent = 3; })},
        {QStringLiteral("gif-frame-on-screen.gif"),
         gif([](Form& f) { f.frame = QRect(3, 2, 12, 9); f.background = 7; f.colours = 16; })},
        {QStringLiteral("gif-local-table.gif"), gif([](Form& f) {
             f.localTable = true;
             f.colours = 4;
             f.codeSize = 5;
             f.extensions = true;
             f.secondFrame = true;
         })},
        {QStringLiteral("gif-full-table.gif"), noise},
        {QStringLiteral("gif-cut.gif"), noise.left(noise.size() * 2 / 3)},
    };
}

// TIFFs of the forms read by rows in the program: each coding, the
// predictor at 8 and 16 bits, both byte orders, alpha, grey and palettes.
QList<std::pair<QString, QByteArray>> Tiffs(const QImage& colours, const QImage& clear)
{
    const auto tiff = [](const QImage& image, const char* args) {
        return Converted(image, "TIFF", QString::fromLatin1(args).split(QLatin1Char(' ')));
    };
    return {
        {QStringLiteral("tiff-lzw-differenced.tif"), tiff(colours, "-depth 8 -compress LZW -define tiff:predictor=2")},
        {QStringLiteral("tiff-deep-msb.tif"), tiff(colours, "-depth 16 -endian MSB -compress LZW -define tiff:predictor=2")},
        {QStringLiteral("tiff-deflate-alpha.tif"), tiff(clear, "-depth 8 -compress Zip -define tiff:predictor=2")},
        {QStringLiteral("tiff-packbits-grey.tif"), tiff(colours, "-colorspace Gray -depth 8 -compress RLE")},
        {QStringLiteral("tiff-min-is-white.tif"), tiff(colours, "-monochrome -depth 1 -define quantum:polarity=min-is-white")},
        {QStringLiteral("tiff-palette4.tif"), tiff(colours, "-colors 16 -type Palette -depth 4")},
    };
}

// PNGs of the forms read in the program: every colour type and depth,
// interlaced, with a transparent colour or a palette's alphas, each filter,
// and one cut short.
QList<std::pair<QString, QByteArray>> Pngs()
{
    using PngFixtures::Form;
    const auto png = [](const Form& form) { return PngFixtures::PngOf(13, 11, form); };
    const QByteArray paeth = png(Form{PNG_COLOR_TYPE_RGB, 8, false, false, 0, PNG_FILTER_PAETH});
    return {
        {QStringLiteral("png-grey1-clear.png"), png(Form{PNG_COLOR_TYPE_GRAY, 1, false, true})},
        {QStringLiteral("png-grey4-interlaced.png"), png(Form{PNG_COLOR_TYPE_GRAY, 4, true})},
        {QStringLiteral("png-palette2-alphas-interlaced.png"), png(Form{PNG_COLOR_TYPE_PALETTE, 2, true, true, 2835})},
        {QStringLiteral("png-grey-alpha16-average.png"), png(Form{PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 0, PNG_FILTER_AVG})},
        {QStringLiteral("png-rgb8-paeth.png"), paeth},
        {QStringLiteral("png-rgb8-clear-sub.png"), png(Form{PNG_COLOR_TYPE_RGB, 8, false, true, 0, PNG_FILTER_SUB})},
        {QStringLiteral("png-rgba16-interlaced.png"), png(Form{PNG_COLOR_TYPE_RGB_ALPHA, 16, true})},
        {QStringLiteral("png-cut.png"), paeth.left(paeth.size() * 2 / 3)},
    };
}

void Pictures()
{
    using namespace DecoderKinds;
    const QSize size(16, 12);
    const Pattern colours = Colours(size, false);
    const Pattern clear = Colours(size, true);
    const Pattern bilevel = Bilevel(size);
    const QImage indexed = Indexed(colours);
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("palette.png"), Encoded(indexed, "png")},
        {QStringLiteral("bilevel.png"), Encoded(Mono(bilevel), "png")},
        {QStringLiteral("deep-alpha.png"), Encoded(clear.Image().convertToFormat(QImage::Format_RGBA64), "png")},
        {QStringLiteral("grey16.png"), Encoded(Greys(size, false).Image().convertToFormat(QImage::Format_Grayscale16), "png")},
        {QStringLiteral("bilevel.bmp"), Bmp(Indexed(bilevel), 1, 0)},
        {QStringLiteral("four.bmp"), Bmp(indexed, 4, 0)},
        {QStringLiteral("eight.bmp"), Bmp(indexed, 8, 0)},
        {QStringLiteral("rle4.bmp"), Bmp(indexed, 4, 2)},
        {QStringLiteral("rle8.bmp"), Bmp(indexed, 8, 1)},
        {QStringLiteral("palette.tif"), Encoded(indexed, "tiff")},
        {QStringLiteral("lzw.tif"), Encoded(colours.Image().convertToFormat(QImage::Format_RGB32), "tiff", 1)},
        {QStringLiteral("deep.tif"), Encoded(clear.Image().convertToFormat(QImage::Format_RGBA64), "tiff")},
        {QStringLiteral("picture.gif"), Converted(colours.Image(), "GIF")},
        {QStringLiteral("clear.gif"), Encoded(Indexed(clear), "gif").isEmpty() ? Converted(clear.Image(), "GIF")
                                                                              : Encoded(Indexed(clear), "gif")},
    };
    int fit = 0;
    for (const auto& [name, bytes] : files + Gifs() + Tiffs(colours.Image(), clear.Image()) + Pngs()) {
        Put("conversions", name, ConversionsInput::File(quint8(fit++), 0, bytes));
        Put("pictureweight", name, bytes);
    }
    // The decoder's own inputs for pixels handed over as they stand: the
    // first byte asks for them (with the size to show them at), then the
    // form, the size, the colours and the pixels.
    for (int form = 0; form < 9; ++form) {
        QByteArray raw;
        raw += char(ConversionsInput::kPixels | (form & ConversionsInput::kFitMask));
        raw += char(form);
        raw += char(7 + form);
        raw += char(5);
        raw += char(form < 3 ? 2 + form : 0);
        for (int i = 0; i < 1200; ++i)
            raw += char((i * 37 + form) & 0xff);
        Put("conversions", QStringLiteral("raw-%1.bin").arg(form), raw);
    }
    const QList<std::pair<QString, QByteArray>> magick = {
        {QStringLiteral("mapped.tga"), Tga(colours, 1, 8)},
        {QStringLiteral("mapped-rle.tga"), Tga(colours, 9, 8)},
        {QStringLiteral("sixteen.tga"), Tga(colours, 2, 16)},
        {QStringLiteral("truecolour.tga"), Tga(colours, 2, 24)},
        {QStringLiteral("rgb.psd"), Converted(colours.Image(), "PSD")},
        {QStringLiteral("cmyk-alpha.psd"), Converted(clear.Image(), "PSD", {QStringLiteral("-colorspace"), QStringLiteral("CMYK")})},
        {QStringLiteral("picture.pict"), Converted(colours.Image(), "PICT")},
        {QStringLiteral("picture.jp2"), Converted(colours.Image(), "JP2")},
        {QStringLiteral("picture.j2k"), Converted(colours.Image(), "J2K")},
        {QStringLiteral("fax.tif"), Converted(Mono(bilevel), "TIFF", {QStringLiteral("-compress"), QStringLiteral("Group4")})},
        {QStringLiteral("tiles.tif"), Converted(colours.Image(), "TIFF", {QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=16x16")})},
    };
    for (const auto& [name, bytes] : magick) {
        Put("pictureweight", name, bytes);
        Put("conversions", name, ConversionsInput::File(quint8(fit++), NameIndex(name), bytes));
    }

    // A file of every form the decoder tests hold a reader to.
    QTemporaryDir tmp;
    for (const Row& row : Make(tmp.path(), false)) {
        if (!row.missing.isEmpty())
            continue;
        const QString name = QStringLiteral("kinds-") + QFileInfo(row.path).fileName();
        const QByteArray bytes = TestUtils::ReadAll(row.path);
        Put("pictureweight", name, bytes);
        Put("conversions", name, ConversionsInput::File(quint8(fit++), NameIndex(name), bytes));
    }
}

// A PICT file: its 512-byte header, size word and frame, the version and
// header opcodes of version 2, `body` (whole opcodes) and the end.
QByteArray Pict(int width, int height, const QByteArray& body = {})
{
    QByteArray out(512, '\0');
    const auto word = [&out](int v) {
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    };
    const auto rect = [&word](int w, int h) {
        word(0);
        word(0);
        word(h);
        word(w);
    };
    word(0);
    rect(width, height);
    word(0x0011);
    word(0x02FF);
    word(0x0C00);
    word(0xFFFE);
    word(0);
    word(0x0048);
    word(0);
    word(0x0048);
    word(0);
    rect(width, height);
    word(0);
    word(0);
    out += body;
    word(0x00FF);
    return out;
}

// A PICT pixel map of `side` x `side` at 8 bits, drawn into 64 x 64, whose
// rows are missing.
QByteArray PictPixmap(int side)
{
    QByteArray pixmap;
    const auto word = [&pixmap](int v) {
        pixmap += char((v >> 8) & 0xFF);
        pixmap += char(v & 0xFF);
    };
    word(0x0098);
    word(0x8000 | side);
    for (int v : {0, 0, side, side})
        word(v);
    for (int v : {0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0})
        word(v);  // version, packing, resolution, type, depth, components, planes, table
    for (int v : {0, 0, 0, 1, 0, 0, 0, 0, 1, 0xFFFF, 0xFFFF, 0xFFFF})
        word(v);  // colour table: seed, flags, two entries
    for (int v : {0, 0, side, side, 0, 0, 64, 64, 0})
        word(v);  // source, destination, mode
    return pixmap;
}

// Pictures whose header declares a canvas far larger than their bytes: a
// blank PICT frame of 16 megapixels, whose canvas ImageMagick allocates at
// 128 MiB before it draws nothing in it, and small frames whose one pixel
// map declares a large one, within the memory rule and past it. Small PICT
// frames whose opcodes make ImageMagick allocate far more than the frame:
// a narrow pixel map of 2100 rows that holds them (263 MiB of unpacked rows,
// 128 KB each whatever the row holds), a clipping region and a QuickTime
// JPEG that grow the canvas; the weighing must charge each.
void LargeCanvases()
{
    using namespace PictFixtures;
    Put("conversions", QStringLiteral("pict-map-with-its-rows.pict"),
        ConversionsInput::File(1, 2, Start(64, 64) + DirectMap(70, 2100) + End()));
    Put("conversions", QStringLiteral("pict-clip-grows-the-canvas.pict"),
        ConversionsInput::File(1, 2, Start(64, 64) + Clip(3000, 2000) + End()));
    Put("conversions", QStringLiteral("pict-quicktime-jpeg.pict"),
        ConversionsInput::File(2, 2, Start(64, 48) + QuickTimeJpeg(1600, 1200) + End()));
    Put("conversions", QStringLiteral("large-blank.pict"), ConversionsInput::File(3, 2, Pict(4096, 4096)));
    Put("conversions", QStringLiteral("large-pixmap.pict"), ConversionsInput::File(3, 2, Pict(64, 64, PictPixmap(4096))));
    Put("conversions", QStringLiteral("pixmap-past-the-rule.pict"),
        ConversionsInput::File(3, 2, Pict(64, 64, PictPixmap(12000))));
}

void Jpegs()
{
    using JpegFixtures::Colour;
    const auto make = [](const char* name, JpegFixtures::Options o) {
        o.width = o.width ? o.width : 33;
        o.height = o.height ? o.height : 17;
        Put("jpeg", QString::fromLatin1(name),
            JpegFixtures::Encode(o, JpegFixtures::Painted(o, [](int x, int y) { return qRgb(x * 7, y * 13, (x ^ y) * 5); })));
    };
    make("baseline.jpg", {});
    make("full-colour.jpg", {0, 0, Colour::Rgb, 1, 1});
    make("progressive.jpg", {0, 0, Colour::Rgb, 2, 2, true});
    make("arithmetic.jpg", {0, 0, Colour::Rgb, 2, 2, false, true});
    make("grey-progressive.jpg", {0, 0, Colour::Grey, 1, 1, true});
    make("cmyk-adobe.jpg", {0, 0, Colour::Cmyk, 1, 1});
    make("ycck.jpg", {0, 0, Colour::Ycck, 2, 2, false, false, 90, true});
    make("cmyk-no-adobe.jpg", {0, 0, Colour::Cmyk, 1, 1, false, false, 90, false});
    const QByteArray qt = ViewFixtures::Jpeg(ViewFixtures::Noise(24, 16), 80);
    Put("jpeg", QStringLiteral("exif-turned.jpg"), ViewFixtures::WithOrientation(qt, 6));
    Put("jpeg", QStringLiteral("exif-little-endian.jpg"), ViewFixtures::WithOrientation(qt, 3, true));
    Put("jpeg", QStringLiteral("restarts.jpg"), BadPictures::Jpegtran(qt, {QStringLiteral("-restart"), QStringLiteral("1")}));
    Put("jpeg", QStringLiteral("band-scans.jpg"), BadPictures::EndOfBandScans(16, 2));
}

void Sounds()
{
    Put("mpegaudio", QStringLiteral("mpeg1-info.mp3"), FromFile([](const QString& p) { return PlayerFixtures::WriteMp3At(p, 0.15, 44100, true); }));
    Put("mpegaudio", QStringLiteral("mpeg2-xing.mp3"), FromFile([](const QString& p) { return PlayerFixtures::WriteMp3At(p, 0.3, 22050, true); }));
    Put("mpegaudio", QStringLiteral("mpeg25.mp3"), FromFile([](const QString& p) { return PlayerFixtures::WriteMp3At(p, 0.3, 8000, false); }));
    Put("mpegaudio", QStringLiteral("free-format.mp3"), FromFile([](const QString& p) { return PlayerFixtures::WriteFreeFormatMp3(p, 0.1); }));
    Put("mpegaudio", QStringLiteral("vbr.aac"), FromFile([](const QString& p) { return PlayerFixtures::WriteVbrAac(p, 0.05, 0.1); }));
    const QByteArray mp3 = FromFile([](const QString& p) { return PlayerFixtures::WriteMp3At(p, 0.1, 32000, false); });
    const QByteArray id3 = PlayerFixtures::Id3Tag(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"));
    Put("mpegaudio", QStringLiteral("tagged-ape.mp3"), id3 + mp3 + PlayerFixtures::ApeTag("Cover Art (Front)", true));
    Put("mpegaudio", QStringLiteral("joined.mp3"), mp3 + id3 + mp3);
}

// Inputs that only the XML reader's guards refuse, each guard's own: a
// file's text that its entities take past the expansion limit (the
// expansion guard), a chain of entities longer than any stack walks (the
// bound on declarations that refer onwards) and a million elements from
// entities in 1 KB (the document charged as it is built).
void XmlGuardSeeds()
{
    const auto chain = [](const QByteArray& first, int links, int perLink) {
        QByteArray dtd = "<!DOCTYPE favorites [<!ENTITY a0 \"" + first + "\">";
        for (int i = 1; i < links; ++i)
            dtd += "<!ENTITY a" + QByteArray::number(i) + " \""
                + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(perLink) + "\">";
        return dtd + "]>";
    };
    // 9 MB of text from 150 KB: past its 8 MiB, but less than a hundred
    // times the bytes read, which the parser's own guard lets through.
    Put("xmlfile", QStringLiteral("guard-expansion-past-limit.xml"),
        chain(QByteArray(1000, 'x'), 1, 0) + "<!--" + QByteArray(120000, '-').replace("--", "- ") + "-->"
            + "<favorites><cat name=\"x\">" + QByteArray("&a0;").repeated(9000) + "</cat></favorites>");
    const QByteArray deepest = "&a99999;";
    Put("xmlfile", QStringLiteral("guard-entity-chain-100000.xml"),
        chain("x", 100000, 1) + "<favorites><cat name=\"" + deepest + "\">" + deepest + "</cat></favorites>");
    // 7 MB of text expanded, within the 8 MiB a short file may come to.
    const auto hundred = [](const char* name) { return ("&" + QByteArray(name) + ";").repeated(100); };
    Put("xmlfile", QStringLiteral("guard-million-elements.xml"),
        "<!DOCTYPE favorites [<!ENTITY a \"<a/>\"><!ENTITY b \"" + hundred("a") + "\"><!ENTITY c \"" + hundred("b")
            + "\">]><favorites>" + hundred("c") + "</favorites>");
}

void XmlFiles()
{
    XmlGuardSeeds();
    Put("xmlfile", QStringLiteral("mixed.xml"), FavesFixture::kMixed);
    Put("xmlfile", QStringLiteral("nested.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites><cat name=\"A\"><cat name=\"B\">"
        "<file name=\"x\" kind=\"image\" type=\"PNG\"><location>eA==</location><notes>  </notes>"
        "<date>2024-01-01 10:00:00</date></file></cat><cat name=\"C\"/></cat></favorites>");
    Put("xmlfile", QStringLiteral("entities.xml"),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE favorites [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n"
        "<favorites><cat name=\"&b;\"/><file name=\"&a;\" kind=\"k\" type=\"t\"><location>eA==</location>"
        "<notes>&b;</notes><date>d</date></file></favorites>");
    const QString utf16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><favorites><cat name=\"\u00e9t\u00e9\"/></favorites>");
    Put("xmlfile", QStringLiteral("utf16.xml"),
        QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    Put("xmlfile", QStringLiteral("latin1.xml"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><prefs><item key=\"a\">caf\xe9</item><empty/></prefs>");
}

void Tags()
{
    using namespace ID3Bytes;
    const QByteArray audio = Audio(64);
    Trailer t;
    t.title = "Title";
    t.artist = "Artist";
    t.album = "Album";
    t.year = "1999";
    t.comment = "Comment";
    t.track = 7;
    t.genre = 17;
    Trailer old = t;
    old.track = -1;
    const QByteArray unicode = QByteArray("\x01\xff\xfe", 3) + QByteArray("A\0B\0", 4);
    const QList<std::pair<const char*, QByteArray>> tags = {
        {"v22.mp3", Tag(2, Text(2, "TT2", "Song") + Frame(2, "TP1", unicode) + Text(2, "TCO", "(17)")) + audio},
        {"v23.mp3", Tag(3, Text(3, "TIT2", "Song") + Frame(3, "TPE1", unicode)
                               + Frame(3, "COMM", QByteArray("\0eng\0Nice", 9)) + Text(3, "TCON", "Rock")
                               + Text(3, "TRCK", "3/12") + Text(3, "TYER", "2001"), 16) + audio},
        {"v24.mp3", Tag(4, Frame(4, "TIT2", QByteArray("\x03Song\0Two", 10)) + Text(4, "TIT3", "I")
                               + Text(4, "TCON", "13")) + audio},
        {"v23-unsynchronised.mp3", Tag(3, Text(3, "TIT2", "Song"), 0, 0x80) + audio},
        {"v23-empty-frame.mp3", Tag(3, Frame(3, "TENC", {}) + Text(3, "TIT2", "Song")) + audio},
        {"v23-size-past-end.mp3", "ID3\x03\0\0\xff\xff\xff\xff" + Text(3, "TIT2", "Song") + Frame(3, "TPE1", "\0Ba").left(7)},
        {"v1.mp3", audio + TrailerBytes(t)},
        {"v10.mp3", audio + TrailerBytes(old)},
        {"v23-and-v1.mp3", Tag(3, Text(3, "TIT2", "Song")) + audio + TrailerBytes(t)},
    };
    for (const auto& [name, bytes] : tags)
        Put("id3tagger", QString::fromLatin1(name), bytes);
}

// Each answer of an honest decoder (and a few of a lying one), with the job
// it answers: in sealed shared memory of the picture's bytes, checked
// straight from its bytes, or played back by a decoder process, its pixels
// in shared memory or streamed after it.
void Answers()
{
    struct Picture {
        int w, h;
        QImage::Format format;
        int fullW = 0, fullH = 0;
    };
    // Filled in place, field by field, on zeroed bytes: the seeds hold no
    // stray padding and come out the same at every run.
    const auto answer = [](AnswerInput::Case& c, const Picture& p) {
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        DecoderWire::Answer& a = c.answer;
        a.magic = DecoderWire::kMagic;
        a.resolution = 72;
        a.width = p.w;
        a.height = p.h;
        a.format = p.format;
        a.bytesPerLine = int(QImage(1, 1, p.format).depth() * p.w + 31) / 32 * 4;
        a.fullWidth = p.fullW ? p.fullW : p.w;
        a.fullHeight = p.fullH ? p.fullH : p.h;
        a.depth = QImage(1, 1, p.format).depth();
        a.bytes = qint64(a.bytesPerLine) * a.height;
    };
    // A failure alone, as a decoder answers one.
    const auto failed = [](AnswerInput::Case& c, PictureFailure why) {
        DecoderWire::Answer& a = c.answer;
        a.failure = int(why);
        a.width = a.height = a.bytesPerLine = a.format = a.fullWidth = a.fullHeight = 0;
        a.bytes = 0;
        c.memory = 0;
        c.length = 0;
    };
    const auto pixels = [](qint64 n) {
        QByteArray out;
        for (qint64 i = 0; i < n; ++i)
            out += char(i * 31 + 7);
        return out;
    };
    // The picture in memory of its own bytes, sealed whole.
    const auto shared = [&](const char* name, const Picture& p, std::function<void(AnswerInput::Case&)> change = {}) {
        AnswerInput::Case c;
        answer(c, p);
        c.memory = 4 << 5;
        c.length = quint32(c.answer.bytes);
        if (change)
            change(c);
        Put("decoderanswer", QString::fromLatin1(name), AnswerInput::Bytes(c) + pixels(c.length));
    };
    const Picture rgb{16, 12, QImage::Format_RGB32};
    const Picture deep{5, 3, QImage::Format_RGBA64};
    const auto deepJob = [](AnswerInput::Case& c) { c.how |= AnswerInput::kDeepJob; };
    shared("full.bin", rgb);
    shared("fitted.bin", {8, 6, QImage::Format_ARGB32_Premultiplied, 64, 48}, [](AnswerInput::Case& c) {
        c.fitWidth = c.fitHeight = 10;
    });
    shared("thumbnail.bin", {9, 7, QImage::Format_Grayscale8, 72, 56}, [](AnswerInput::Case& c) { c.longSide = 8; });
    shared("weighed.bin", rgb, [](AnswerInput::Case& c) {
        c.weighedWidth = 12;
        c.weighedHeight = 16;
    });
    shared("deep.bin", deep, deepJob);
    shared("grey16.bin", {3, 3, QImage::Format_Grayscale16}, deepJob);
    shared("deep-unasked.bin", deep);
    shared("failure.bin", rgb, [&](AnswerInput::Case& c) { failed(c, PictureFailure::Damaged); });
    shared("unsealed.bin", rgb, [](AnswerInput::Case& c) { c.memory = 2 << 5; });
    shared("sealed-but-writable.bin", rgb, [](AnswerInput::Case& c) { c.memory = 3 << 5 | 0xB; });
    shared("short-memory.bin", rgb, [](AnswerInput::Case& c) { c.length -= 4096 < c.length ? 4096 : 1; });
    // Memory two pages past the picture's: the program would hold them with it.
    shared("surplus-memory.bin", rgb, [](AnswerInput::Case& c) { c.length += 2 * 4096; });
    shared("two-descriptors.bin", rgb, [](AnswerInput::Case& c) { c.surplus = 1; });
    shared("pipe.bin", rgb, [](AnswerInput::Case& c) { c.memory = 1 << 5; });

    // Played back by a decoder process.
    const auto played = [&](const char* name, const Picture& p, const QList<qint64>& datagrams,
                            std::function<void(AnswerInput::Case&)> change = {}) {
        AnswerInput::Case c;
        answer(c, p);
        c.how = AnswerInput::kThroughDecoder;
        c.answer.streamed = datagrams.isEmpty() ? 0 : 1;
        if (datagrams.isEmpty()) {
            c.memory = 4 << 5;
            c.length = quint32(c.answer.bytes);
        }
        if (change)
            change(c);
        QByteArray rest;
        for (const qint64 n : datagrams)
            rest += AnswerInput::Datagram(pixels(n));
        Put("decoderanswer", QString::fromLatin1(name), AnswerInput::Bytes(c) + rest);
    };
    played("played-shared.bin", rgb, {});
    played("streamed.bin", rgb, {512, 256});
    played("streamed-deep.bin", deep, {120}, deepJob);
    played("streamed-short.bin", rgb, {512});
    played("streamed-long-datagram.bin", {128, 130, QImage::Format_RGB32}, {DecoderWire::kChunkBytes + 4});
    played("streamed-with-memory.bin", rgb, {768}, [](AnswerInput::Case& c) {
        c.memory = 4 << 5;
        c.length = 768;
    });
    played("played-surplus-memory.bin", rgb, {}, [](AnswerInput::Case& c) { c.length += 2 * 4096; });
    played("played-failure.bin", rgb, {}, [&](AnswerInput::Case& c) { failed(c, PictureFailure::TooLarge); });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeseeds FOLDER\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    Pictures();
    LargeCanvases();
    Jpegs();
    Sounds();
    Tags();
    XmlFiles();
    Answers();
    return g_failed == 0 ? 0 : 1;
}
