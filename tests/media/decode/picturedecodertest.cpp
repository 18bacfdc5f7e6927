// Photoshop and Targa pictures of three flat parts, and the folder the
// picture decoder's tests put their files in.
#include "picturedecodertest.h"

#include "media/view/viewfixtures.h"

#include <QList>
#include <QPair>
#include <QtEndian>

using namespace ViewFixtures;

namespace PictureDecoderFixtures {

namespace {

// The runs (value, length) of one row of one channel of ThreePartsAt.
QList<QPair<uchar, qint64>> ThreePartsRuns(qint64 y, qint64 w, qint64 h, int channel)
{
    // Every row of a channel is two flat runs, so sampling the first and last pixel gives both
    // values.
    const auto sample = [&](qint64 x) {
        const QRgb c = ThreePartsAt(x, y, w, h);
        return uchar(channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c));
    };
    // The left run takes w/2 pixels and the right the rest: for w = 5, runs of 2 and 3.
    return {{sample(0), w / 2}, {sample(w - 1), w - w / 2}};
}

// PackBits encodes runs of at most 128: header 257 - n, read as signed -(n - 1), repeats the next
// byte n times (n = 128 gives 129, that is -127), and header 0 makes one literal byte.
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

} // namespace

QRgb ThreePartsAt(qint64 x, qint64 y, qint64 w, qint64 h)
{
    if (y < h / 4)
        return qRgb(20, 200, 20);
    return x < w / 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 220);
}

// Builds an RGB Photoshop file at 8 bits a channel, with a single resolution resource giving 300
// dpi as a 16.16 fixed value each way.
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
    // With PackBits, every row's byte count (channel by channel) must come before all the pixel
    // data, so the counts go into b and the rows into a separate buffer joined at the end.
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

// Header byte 17 stays 0, so rows run bottom to top: y counts down from h - 1.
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
                // An RLE packet repeats one BGR pixel up to 128 times with header 0x80 | (n - 1);
                // without RLE, each pixel is written once.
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

} // namespace PictureDecoderFixtures

// Gives the full path it wrote, so tests can hand it straight to the decoder.
QString PictureDecoderTest::Put(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    WriteAll(path, bytes);
    return path;
}
