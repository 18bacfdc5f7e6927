#pragma once
// Files that have hurt picture readers, made on the spot: JPEGs whose header
// claims far more picture than the file holds, FIFOs named like pictures,
// pictures of the kinds Qt has no reader for (written by ImageMagick's
// converter), and a way to see how much memory a step took at its peak.
#include "testutils/memoryfigures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BadPictures {

// A picture of noise: nothing for the encoder to squeeze.
inline QImage NoisePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = rng->generate() | 0xff000000u;
    }
    return img;
}

inline QByteArray JpegBytes(const QImage& img, bool progressive, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(img);
    return bytes;
}

// A JPEG of about 60 KB whose frame header claims `w` by `h` pixels: its
// data ends long before such a picture would. With `eoi` the file still
// ends in an end-of-image marker, as a decoder that trusts it would want.
inline QByteArray HeaderLiar(int w, int h, bool progressive, bool eoi)
{
    QByteArray jpeg;
    for (int side = 320; side > 8; side -= 8) {
        jpeg = JpegBytes(NoisePicture(side, side), progressive);
        if (jpeg.size() <= 64000)
            break;
    }
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int len = uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = char(h >> 8);
            jpeg[at + 6] = char(h);
            jpeg[at + 7] = char(w >> 8);
            jpeg[at + 8] = char(w);
            break;
        }
        at += 2 + len;
    }
    if (!eoi && jpeg.endsWith("\xFF\xD9"))
        jpeg.chop(2);
    return jpeg;
}

// A FIFO at `path`; nobody ever writes to it.
inline bool MakeFifo(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// Lets a reader blocked in opening the FIFO go (with end of file), so a test
// that failed does not hang its process on the way out.
inline void ReleaseFifo(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

// Writes `picture` as `path` through ImageMagick's converter; `format` is
// its name of the kind ("PSD", "PICT", "JP2", "TGA").
inline bool Convert(const QImage& picture, const QString& format, const QString& path)
{
    const QString png = path + QStringLiteral(".source.png");
    if (!picture.save(png, "PNG"))
        return false;
    QProcess convert;
    convert.start(QStringLiteral("convert"), {png, format + QLatin1Char(':') + path});
    const bool ok = convert.waitForFinished(60000) && convert.exitStatus() == QProcess::NormalExit
        && convert.exitCode() == 0;
    QFile::remove(png);
    return ok;
}

// The process's resident memory, now and at its peak since the last ResetPeak.
using MemoryFigures::PeakMb;
using MemoryFigures::ResetPeak;
using MemoryFigures::RssMb;

} // namespace BadPictures
