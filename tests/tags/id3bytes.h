#pragma once
// Tags made as bytes for the tests: ID3v2 headers and frames of each major
// version, and ID3v1 trailers, written into files of the test's sandbox.
#include "tags/id3tagger.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include "testutils/filebytes.h"

namespace ID3Bytes {

// Four bytes of seven bits each, as ID3v2 headers (and ID3v2.4 frames) count.
inline QByteArray Syncsafe(quint32 n)
{
    QByteArray out;
    for (int shift = 21; shift >= 0; shift -= 7)
        out.append(char((n >> shift) & 0x7F));
    return out;
}

inline QByteArray BigEndian(quint32 n, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((n >> (8 * i)) & 0xFF));
    return out;
}

// One frame of the given major version; `content` starts with the frame's
// first data byte (the encoding byte of a text frame).
inline QByteArray Frame(int version, const QByteArray& id, const QByteArray& content)
{
    if (version == 2)
        return id + BigEndian(content.size(), 3) + content;
    const QByteArray frameSize = version == 4 ? Syncsafe(content.size())
                                              : BigEndian(content.size(), 4);
    return id + frameSize + QByteArray(2, '\0') + content;
}

// A Latin-1 text frame.
inline QByteArray Text(int version, const QByteArray& id, const QByteArray& text)
{
    return Frame(version, id, '\0' + text);
}

// The 10-byte header and the frames, followed by `padding` zero bytes.
inline QByteArray Tag(int version, const QByteArray& frames, int padding = 0, int flags = 0)
{
    return "ID3" + QByteArray(1, char(version)) + QByteArray(1, '\0') + QByteArray(1, char(flags))
        + Syncsafe(frames.size() + padding) + frames + QByteArray(padding, '\0');
}

struct Trailer {
    QByteArray title, artist, album, year, comment;
    int track = -1; // -1: an ID3v1.0 trailer whose comment fills 30 bytes
    int genre = 255;
    QByteArray magic = "TAG";
};

inline QByteArray Field(const QByteArray& text, int width)
{
    return text.left(width) + QByteArray(width - qMin<int>(width, text.size()), '\0');
}

inline QByteArray TrailerBytes(const Trailer& t)
{
    QByteArray out = t.magic + Field(t.title, 30) + Field(t.artist, 30) + Field(t.album, 30)
        + Field(t.year, 4);
    if (t.track < 0)
        return out + Field(t.comment, 30) + char(t.genre);
    return out + Field(t.comment, 28) + '\0' + char(t.track) + char(t.genre);
}

// Some bytes that stand for audio data: no zero byte, no tag mark.
inline QByteArray Audio(int n)
{
    return QByteArray(n, '\x55');
}

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

using TestUtils::ReadAll;

// Opens the protected side of the tagger to the tests.
class Probe : public ID3Tagger
{
public:
    using ID3Tagger::ID3Tagger;
    using ID3Tagger::ConvertGenreName;
    using ID3Tagger::ConvertGenreNum;
    using ID3Tagger::id3file;
    using ID3Tagger::v1album;
    using ID3Tagger::v1artist;
    using ID3Tagger::v1comment;
    using ID3Tagger::v1genre;
    using ID3Tagger::v1title;
    using ID3Tagger::v1track;
    using ID3Tagger::v1year;
};

} // namespace ID3Bytes
