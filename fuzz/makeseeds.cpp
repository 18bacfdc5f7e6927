// Writes the fuzz targets' seeds: small valid inputs of every form each
// reader meets, made by the tests' own fixtures. Run by hand when a target
// or a fixture changes (the seeds are kept in the tree):
//
//   build/fuzz/makeseeds fuzz/seeds
#include "../tests/favourites/favesfixture.h"
#include "../tests/media/decode/decoderkindsfixture.h"
#include "../tests/media/decode/jpegfixtures.h"
#include "../tests/media/player/playerfixtures.h"
#include "../tests/media/view/viewfixtures.h"
#include "media/decode/decoderwire.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

QString g_root;
int g_failed = 0;

void Put(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString dir = QDir(g_root).filePath(QString::fromLatin1(target));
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
    for (const auto& [name, bytes] : files) {
        Put("conversions", name, bytes);
        Put("pictureweight", name, bytes);
    }
    // The decoder's own inputs for pixels handed over as they stand: the
    // first byte asks for them (with the size to show them at), then the
    // form, the size, the colours and the pixels.
    for (int form = 0; form < 9; ++form) {
        QByteArray raw;
        raw += char(0x80 | (form % 4));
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
    for (const auto& [name, bytes] : magick)
        Put("pictureweight", name, bytes);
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

void XmlFiles()
{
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

void Answers()
{
    // An honest decoder's answer, the job it answers, and its memory:
    // sealed (the descriptor's kind in the flags' top bits), of the
    // picture's bytes.
    const auto answer = [](const char* name, int w, int h, QImage::Format format, int bpl, int fitW, int fitH,
                           int longSide, int fullW, int fullH, quint8 kind, int failure = 0) {
        DecoderWire::Answer a;
        a.width = w;
        a.height = h;
        a.format = format;
        a.bytesPerLine = bpl;
        a.fullWidth = fullW;
        a.fullHeight = fullH;
        a.failure = failure;
        a.bytes = qint64(bpl) * h;
        QByteArray b(reinterpret_cast<const char*>(&a), sizeof a);
        const auto u16 = [&b](int v) { b += char(v & 0xff); b += char(v >> 8); };
        u16(fitW);
        u16(fitH);
        u16(longSide);
        u16(fullW);
        u16(fullH);
        b += char(kind << 5);
        const quint32 length = quint32(a.bytes);
        b += QByteArray(reinterpret_cast<const char*>(&length), 4);
        b += char(0);
        for (qint64 i = 0; i < qMin<qint64>(a.bytes, 512); ++i)
            b += char(i * 31);
        Put("decoderanswer", QString::fromLatin1(name), b);
    };
    answer("full.bin", 16, 12, QImage::Format_RGB32, 64, 0, 0, 0, 16, 12, 4);
    answer("fitted.bin", 8, 6, QImage::Format_ARGB32_Premultiplied, 32, 10, 10, 0, 64, 48, 4);
    answer("thumbnail.bin", 9, 7, QImage::Format_Grayscale8, 12, 0, 0, 8, 72, 56, 4);
    answer("deep.bin", 5, 3, QImage::Format_RGBA64, 40, 0, 0, 0, 5, 3, 4);
    answer("grey16.bin", 3, 3, QImage::Format_Grayscale16, 8, 0, 0, 0, 3, 3, 4);
    answer("failure.bin", 0, 0, QImage::Format_Invalid, 0, 0, 0, 0, 0, 0, 0, 2);
    answer("unsealed.bin", 4, 4, QImage::Format_RGB32, 16, 0, 0, 0, 4, 4, 2);
    answer("pipe.bin", 4, 4, QImage::Format_RGB32, 16, 0, 0, 0, 4, 4, 1);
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
    Jpegs();
    Sounds();
    XmlFiles();
    Answers();
    return g_failed == 0 ? 0 : 1;
}
