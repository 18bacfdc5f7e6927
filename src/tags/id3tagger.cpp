#include "tags/id3tagger.h"

#include "platform/userfile.h"
#include "tags/id3genres.h"
#include "tags/id3text.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kTrailerSize = 128;
constexpr qint64 kHeaderSize = 10;

// How the frame headers of each major version are laid out. Versions 0 and 1
// are malformed, but a header that claims them is read with 3-byte sizes.
struct FrameLayout {
    int idWidth;
    int sizeWidth;
    bool syncsafe;
    int skipped; // after the size field; the last one is the encoding byte
};

FrameLayout LayoutFor(int version)
{
    if (version == 3 || version == 4)
        return {4, 4, version == 4, 3};
    if (version == 2)
        return {3, 3, false, 1};
    return {version + 1, 3, false, 1};
}

// Each byte is weighted whole, as writers of broken tags expect.
qint64 FrameSize(const QByteArray& field, const FrameLayout& layout)
{
    if (field.size() < layout.sizeWidth)
        return 0;
    qint64 value = 0;
    for (char byte : field)
        value = value * (layout.syncsafe ? 128 : 256) + quint8(byte);
    return value;
}

// A text field of the trailer: the bytes before its first zero byte.
QByteArray TrailerText(const QByteArray& trailer, int offset, int width)
{
    const QByteArray field = trailer.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

bool IsRegularFile(const QString& path)
{
    // A pipe or a device named like a music file would block the reader or
    // never end; a folder has no tag.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

ID3Tagger::ID3Tagger(const QString& file)
{
    if (IsRegularFile(file))
        Read(file);
}

void ID3Tagger::Read(const QString& path)
{
    if (!IsRegularFile(path))
        return;
    id3file = path;
    // Opened only when it is a regular file at the moment of opening, so a
    // file swapped for a FIFO after the look above cannot hold the reader.
    const UserFile::Opened opened = UserFile::Open(path);
    if (!opened)
        return;
    QFile& file = *opened.file;
    if (file.read(3).compare("ID3", Qt::CaseInsensitive) == 0) {
        ReadHeader(file);
    } else {
        ReadTrailer(file);
    }
    file.close();
}

void ID3Tagger::ReadTrailer(QFile& file)
{
    const qint64 offset = file.size() - kTrailerSize;
    if (offset <= 0 || !file.seek(offset))
        return;
    const QByteArray trailer = file.read(kTrailerSize);
    if (trailer.size() < kTrailerSize || trailer.left(3).compare("TAG", Qt::CaseInsensitive) != 0) {
        version = 0;
        return;
    }
    version = 1;
    v1title = TrailerText(trailer, 3, 30);
    v1artist = TrailerText(trailer, 33, 30);
    v1album = TrailerText(trailer, 63, 30);
    v1year = trailer.mid(93, 4);
    v1comment = TrailerText(trailer, 97, 28);
    v1track = quint8(trailer[126]);
    v1genre = quint8(trailer[127]);
}

void ID3Tagger::ReadHeader(QFile& file)
{
    const QByteArray header = file.read(kHeaderSize - 3);
    if (header.isEmpty())
        return;
    version = quint8(header[0]);
    if (version >= 5)
        return;
    // A header cut short by the end of the file counts as one that fails.
    if (header.size() < 7 || quint8(header[1]) == 255 || header[2] != 0)
        return;
    size = quint8(header[3]) << 21 | quint8(header[4]) << 14 | quint8(header[5]) << 7
        | quint8(header[6]);
    ReadFrames(file);
}

void ID3Tagger::ReadFrames(QFile& file)
{
    const FrameLayout layout = LayoutFor(version);
    const qint64 length = file.size();
    const qint64 end = qint64(size) + kHeaderSize;
    while (file.pos() < end) {
        tagpos.append(file.pos());
        const QByteArray id = file.read(layout.idWidth);
        if (id.size() < layout.idWidth || id[0] == 0 || id.contains('\xff'))
            break;
        tagid.append(id);
        const qint64 frameSize = FrameSize(file.read(layout.sizeWidth), layout);
        file.read(layout.skipped - 1);  // the flags
        // An empty frame (taggers write empty TENC or TCOP frames) has no
        // encoding byte: the next byte is the next frame's.
        if (frameSize <= 0) {
            m_tagenc.append(0);
            tagdata.append(QByteArray());
            continue;
        }
        const QByteArray encoding = file.read(1);
        m_tagenc.append(encoding.isEmpty() ? 0 : quint8(encoding.front()));
        // The size is the file's word, not a promise: never ask for more
        // than is left of the file.
        const qint64 bodySize = qMin(frameSize - 1, length - file.pos());
        tagdata.append(bodySize > 0 ? file.read(bodySize) : QByteArray());
    }
}

QString ID3Tagger::FrameText(const char* id23, const char* id22) const
{
    const qsizetype count = qMin(tagid.size(), tagdata.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray& id = tagid[i];
        if (id.compare(id23, Qt::CaseInsensitive) == 0 || id.compare(id22, Qt::CaseInsensitive) == 0)
            return ID3Text::FrameText(id, m_tagenc.value(i, ID3Text::Latin1), tagdata[i]);
    }
    return QString();
}

QString ID3Tagger::GetTag(const QString& id) const
{
    const QByteArray wanted = id.toLatin1();
    const QString text = FrameText(wanted.constData(), wanted.constData());
    const bool genre = id.compare(QLatin1String("TCON"), Qt::CaseInsensitive) == 0
        || id.compare(QLatin1String("TCO"), Qt::CaseInsensitive) == 0;
    return genre ? ConvertGenreNum(text) : text;
}

QString ID3Tagger::ConvertGenreNum(const QString& genre)
{
    QString text = genre;
    if (text.startsWith(QLatin1Char('('))) {
        text.remove(QLatin1Char('('));
        text.remove(QLatin1Char(')'));
    }
    const QString name = ID3Genres::NameForKey(text);
    return name.isEmpty() ? text : name;
}

QString ID3Tagger::GetTitle() const
{
    return version == 1 ? QString::fromLatin1(v1title) : FrameText("TIT2", "TT2");
}

QString ID3Tagger::GetArtist() const
{
    return version == 1 ? QString::fromLatin1(v1artist) : FrameText("TPE1", "TP1");
}

QString ID3Tagger::GetGenre() const
{
    return ConvertGenreNum(version == 1 ? QString::number(v1genre) : FrameText("TCON", "TCO"));
}

QString ID3Tagger::GetAlbum() const
{
    return version == 1 ? QString::fromLatin1(v1album) : FrameText("TALB", "TAL");
}

QString ID3Tagger::GetTrack() const
{
    return version == 1 ? QString::number(v1track) : FrameText("TRCK", "TRK");
}

QString ID3Tagger::GetComments() const
{
    return version == 1 ? QString::fromLatin1(v1comment) : FrameText("COMM", "COM");
}

QString ID3Tagger::GetDescription() const
{
    return version == 1 ? QString::fromLatin1(v1comment) : FrameText("TIT3", "TT3");
}

QString ID3Tagger::GetYear() const
{
    // All four bytes of the trailer's field, zero bytes included.
    return version == 1 ? QString::fromLatin1(v1year) : FrameText("TYER", "TYE");
}

QString ID3Tagger::GetComposer() const
{
    return version == 1 ? QString() : FrameText("TCOM", "TCM");
}

QString ID3Tagger::GetLyrics() const
{
    return version == 1 ? QString() : FrameText("USLT", "ULT");
}

QString ID3Tagger::GetDiscNum() const
{
    return version == 1 ? QString() : FrameText("TPOS", "TPA");
}

QString ID3Tagger::GetBPM() const
{
    return version == 1 ? QString() : FrameText("TBPM", "TBP");
}
