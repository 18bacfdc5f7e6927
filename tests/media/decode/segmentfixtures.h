#pragma once
// JPEGs carrying header segments besides their picture: one segment of any
// marker, and a photo after many of them, written with each body a hole in
// the file when they make a gigabyte.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace SegmentFixtures {

// One segment of marker 0xFF `marker` holding `body`.
inline QByteArray Segment(int marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    QByteArray b;
    b += char(0xFF);
    b += char(marker);
    b += char(length >> 8);
    b += char(length);
    return b + body;
}

// `jpeg` with `segments` right after its start-of-image marker.
inline QByteArray AfterStart(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Writes `jpeg` with `count` segments of marker `marker` and `bodyBytes`
// bytes of zeros each right after its start. With `sparse`, only the
// markers and lengths are written and the bodies are holes.
inline bool WriteAfterSegments(const QString& path, const QByteArray& jpeg, int marker, int bodyBytes, int count,
                               bool sparse)
{
    const QByteArray one = Segment(marker, QByteArray(bodyBytes, '\0'));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!sparse)
        return f.write(AfterStart(jpeg, one.repeated(count))) == jpeg.size() + qint64(count) * one.size();
    if (f.write(jpeg.left(2)) != 2)
        return false;
    for (int i = 0; i < count; ++i)
        if (!f.seek(2 + qint64(i) * one.size()) || f.write(one.left(4)) != 4)
            return false;
    return f.seek(2 + qint64(count) * one.size()) && f.write(jpeg.mid(2)) == jpeg.size() - 2;
}

} // namespace SegmentFixtures
