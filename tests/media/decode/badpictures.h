#pragma once
// Files that have hurt picture readers, made on the spot: JPEGs whose header
// claims far more picture than the file holds (of either coding), JPEGs of
// endless scans, huge sparse files, FIFOs named like pictures, pictures of
// the kinds Qt has no reader for (written by ImageMagick's converter), and a
// way to see how much CPU and memory a step took.
#include "media/decode/picturebuffers.h"
#include "media/decode/picturedecoder.h"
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
#include <functional>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// `jpeg` with its frame header (of any coding) claiming `w` by `h` pixels.
inline QByteArray ClaimSize(QByteArray jpeg, int w, int h)
{
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        if (uchar(jpeg[at]) != 0xFF) {
            ++at;  // stray bytes between segments
            continue;
        }
        const uchar marker = uchar(jpeg[at + 1]);
        const int len = uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = char(h >> 8);
            jpeg[at + 6] = char(h);
            jpeg[at + 7] = char(w >> 8);
            jpeg[at + 8] = char(w);
            break;
        }
        at += 2 + len;
    }
    return jpeg;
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
    jpeg = ClaimSize(jpeg, w, h);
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
// its name of the kind ("PSD", "PICT", "JP2", "TGA", "PNG8"), `args` its
// options for the writing ("-compress", "Group4").
inline bool Convert(const QImage& picture, const QString& format, const QString& path, const QStringList& args = {})
{
    const QString png = path + QStringLiteral(".source.png");
    if (!picture.save(png, "PNG"))
        return false;
    QProcess convert;
    convert.start(QStringLiteral("convert"), QStringList{png} + args + QStringList{format + QLatin1Char(':') + path});
    // Long enough for a large JPEG 2000 on a loaded machine.
    const bool ok = convert.waitForFinished(600000) && convert.exitStatus() == QProcess::NormalExit
        && convert.exitCode() == 0;
    QFile::remove(png);
    return ok;
}

// `jpeg` rewritten by libjpeg's jpegtran with `args` (for example
// -arithmetic, -progressive); empty when that fails.
inline QByteArray Jpegtran(const QByteArray& jpeg, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("jpegtran"), args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(jpeg);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Entropy-coded bits, with a zero byte stuffed after every 0xFF.
class BitWriter {
public:
    void Put(quint32 bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = quint8(m_byte << 1 | ((bits >> i) & 1));
            if (++m_used == 8)
                Flush();
        }
    }
    // Pads the last byte with ones, as encoders do, and gives the bytes.
    QByteArray Take()
    {
        while (m_used != 0)
            Put(1, 1);
        return std::exchange(m_out, QByteArray());
    }

private:
    void Flush()
    {
        m_out += char(m_byte);
        if (m_byte == 0xFF)
            m_out += char(0);
        m_byte = 0;
        m_used = 0;
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_used = 0;
};

// A progressive JPEG of `side` by `side` pixels of flat grey, greyscale or
// (with `cmyk`) of four inks under Adobe's marker. With `acScans` >= 0: a DC
// scan, then `acScans` scans of the first component's AC bands made of
// nothing but end-of-band runs of 32767 blocks. Every byte is valid; each
// scan costs a few bytes for every 32767 blocks it covers. With `acScans`
// < 0: the honest picture, in the scans libjpeg's progressive script writes.
inline QByteArray EndOfBandScans(int side, int acScans, bool cmyk = false)
{
    const int components = cmyk ? 4 : 1;
    QByteArray b("\xFF\xD8", 2);
    if (cmyk)
        b += QByteArray("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x00", 16);
    b += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, char(1));
    b += QByteArray("\xFF\xC2\x00", 3);
    b += char(8 + 3 * components);
    b += char(8);
    b += char(side >> 8);
    b += char(side);
    b += char(side >> 8);
    b += char(side);
    b += char(components);
    for (int c = 0; c < components; ++c) {
        b += char(c + 1);
        b += QByteArray("\x11\x00", 2);
    }
    // One code each, of one bit: "0" is DC difference 0, or a run of
    // 2^14 + 14 more bits of end-of-bands.
    const auto table = [](char classAndId, char symbol) {
        QByteArray t("\xFF\xC4\x00\x14", 4);
        t += classAndId;
        t += char(1);
        t += QByteArray(15, char(0));
        t += symbol;
        return t;
    };
    b += table(0x00, 0x00);
    b += table(0x10, char(0xE0));
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    // A DC scan of every component: one bit of zero a block, whether the
    // first (DC difference 0) or a refinement.
    BitWriter dc;
    for (qint64 i = 0; i < blocks * components; ++i)
        dc.Put(0, 1);
    const QByteArray dcBits = dc.Take();
    const auto dcScan = [&](char approximation) {
        b += QByteArray("\xFF\xDA\x00", 3);
        b += char(6 + 2 * components);
        b += char(components);
        for (int c = 0; c < components; ++c) {
            b += char(c + 1);
            b += char(0);
        }
        b += char(0);
        b += char(0);
        b += approximation;
        b += dcBits;
    };
    BitWriter ac;
    for (qint64 i = 0; i < (blocks + 32766) / 32767; ++i)
        ac.Put(0x3FFF, 15);  // the code "0", then 14 bits of ones: 32767
    const QByteArray run = ac.Take();
    const auto acScan = [&](int component, int from, int to, char approximation) {
        b += QByteArray("\xFF\xDA\x00\x08\x01", 5);
        b += char(component + 1);
        b += char(0);
        b += char(from);
        b += char(to);
        b += approximation;
        b += run;
    };
    if (acScans >= 0) {
        dcScan(0x00);
        for (int s = 0; s < acScans; ++s)
            acScan(0, 1, 63, 0x00);
    } else {
        dcScan(0x01);
        for (int c = 0; c < components; ++c)
            acScan(c, 1, 5, 0x02);
        for (int c = 0; c < components; ++c)
            acScan(c, 6, 63, 0x02);
        for (int c = 0; c < components; ++c)
            acScan(c, 1, 63, 0x21);
        dcScan(0x10);
        for (int c = 0; c < components; ++c)
            acScan(c, 1, 63, 0x10);
    }
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

// A file of `size` bytes that begins with `head` and holds nothing (a hole,
// no disk space) after it.
inline bool SparseFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size())
        return false;
    f.close();
    return ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
}

// CPU time of the whole process (all its threads), in seconds.
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The process's resident memory, now and at its peak since the last ResetPeak.
using MemoryFigures::PeakMb;
using MemoryFigures::ResetPeak;
using MemoryFigures::RssMb;

// One decode, with the CPU seconds it took and the MB the process grew by
// at its peak.
inline std::tuple<DecodedPicture, double, double> Measure(const std::function<DecodedPicture()>& decode)
{
    PictureBuffers::Trim();
    ResetPeak();
    const double before = RssMb();
    const double cpu = CpuSeconds();
    DecodedPicture pic = decode();
    const double spent = CpuSeconds() - cpu;
    return {std::move(pic), spent, PeakMb() - before};
}

} // namespace BadPictures
