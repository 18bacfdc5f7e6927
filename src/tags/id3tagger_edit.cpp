// The editing side of ID3Tagger: setters in memory and the ID3v1 writer.
#include "tags/id3tagger.h"

#include "tags/id3genres.h"
#include "tags/id3text.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

constexpr qint64 kTrailerSize = 128;

// The number at the start of a text: an optional sign and digits, anything
// after them ignored ("3/12" is 3, "2.9" is 2); 0 when the text does not
// begin with one. Numbers past the 32-bit range stay at its ends.
qint32 LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i)
        value = qMin<qint64>(value * 10 + (text[i].unicode() - '0'), qint64(1) << 32);
    value = negative ? -value : value;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value,
                         qint64(std::numeric_limits<qint32>::max())));
}

// Copies at most `width` bytes of a field; nothing spills into the next.
void PutField(QByteArray& trailer, int offset, int width, const QByteArray& value)
{
    const QByteArray cut = value.left(width);
    trailer.replace(offset, cut.size(), cut);
}

// A one-byte number of the trailer; values that do not fit are written as
// `outside` rather than wrapped into another number.
char ByteOf(qint32 value, quint8 outside)
{
    return char(value >= 0 && value <= 255 ? quint8(value) : outside);
}

} // namespace

void ID3Tagger::SetFrame(const char* id23, const char* id22, const QString& value)
{
    if (tagid.isEmpty() && tagdata.isEmpty())
        return;
    const qsizetype count = qMin(tagid.size(), tagdata.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (tagid[i].compare(id23, Qt::CaseInsensitive) == 0
            || tagid[i].compare(id22, Qt::CaseInsensitive) == 0) {
            tagdata[i] = value.toUtf8();
            m_tagenc.resize(qMax(m_tagenc.size(), count));
            m_tagenc[i] = ID3Text::SetInMemory;
            return;
        }
    }
    // Keep the three lists parallel, whatever a caller did to the public ones.
    tagid.resize(count);
    tagdata.resize(count);
    m_tagenc.resize(count);
    tagid.append(QByteArray(version == 2 ? id22 : id23));
    tagdata.append(value.toUtf8());
    m_tagenc.append(ID3Text::SetInMemory);
}

void ID3Tagger::SetAlbum(const QString& value)
{
    v1album = value.toLatin1();
    SetFrame("TALB", "TAL", value);
}

void ID3Tagger::SetArtist(const QString& value)
{
    v1artist = value.toLatin1();
    SetFrame("TPE1", "TP1", value);
}

void ID3Tagger::SetBPM(const QString& value)
{
    SetFrame("TBPM", "TBP", value);
}

void ID3Tagger::SetComments(const QString& value)
{
    v1comment = value.toLatin1();
    SetFrame("COMM", "COM", value);
}

void ID3Tagger::SetComposer(const QString& value)
{
    SetFrame("TCOM", "TCM", value);
}

void ID3Tagger::SetDescription(const QString& value)
{
    // The trailer has one comment field for both.
    v1comment = value.toLatin1();
    SetFrame("TIT3", "TT3", value);
}

void ID3Tagger::SetDiscNum(const QString& value)
{
    SetFrame("TPOS", "TPA", value);
}

void ID3Tagger::SetGenre(const QString& value)
{
    const QString text = ConvertGenreName(value);
    const qint32 number = LeadingNumber(text);
    v1genre = (number < 0 || number > 147) ? 255 : number;
    SetFrame("TCON", "TCO", text);
}

void ID3Tagger::SetLyrics(const QString& value)
{
    SetFrame("USLT", "ULT", value);
}

void ID3Tagger::SetTitle(const QString& value)
{
    v1title = value.toLatin1();
    SetFrame("TIT2", "TT2", value);
}

void ID3Tagger::SetTrack(const QString& value)
{
    v1track = LeadingNumber(value);
    SetFrame("TRCK", "TRK", value);
}

void ID3Tagger::SetYear(const QString& value)
{
    v1year = value.toLatin1();
    SetFrame("TYER", "TYE", value);
}

QString ID3Tagger::ConvertGenreName(const QString& name)
{
    const QString key = ID3Genres::KeyForName(name);
    return key.isEmpty() ? name : key;
}

bool ID3Tagger::Write()
{
    if (version == 1)
        return WriteID3v1();
    WriteID3v2();
    return false;
}

void ID3Tagger::WriteAllVers()
{
}

void ID3Tagger::WriteID3v2()
{
    // ID3v2 tags are never rewritten: the frame lists keep neither the
    // encoding bytes, frame sizes and flags nor an updated tag size.
}

QByteArray ID3Tagger::TrailerBytes() const
{
    QByteArray trailer(kTrailerSize, '\0');
    PutField(trailer, 0, 3, "TAG");
    PutField(trailer, 3, 30, v1title);
    PutField(trailer, 33, 30, v1artist);
    PutField(trailer, 63, 30, v1album);
    PutField(trailer, 93, 4, v1year);
    PutField(trailer, 97, 28, v1comment);
    // Byte 125 stays zero: every trailer carries its track number.
    trailer[126] = ByteOf(v1track, 0);
    trailer[127] = ByteOf(v1genre, 255);
    return trailer;
}

bool ID3Tagger::WriteID3v1()
{
    if (id3file.isEmpty() || !QFileInfo::exists(id3file))
        return false;
    QFile file(id3file);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 length = file.size();
    // Over a trailer that is there, else after the last byte: never anywhere
    // else in the file.
    qint64 at = length;
    if (length >= kTrailerSize && file.seek(length - kTrailerSize)
        && file.read(3).compare("TAG", Qt::CaseInsensitive) == 0)
        at = length - kTrailerSize;
    const bool written = file.seek(at) && file.write(TrailerBytes()) == kTrailerSize
        && file.flush();
    if (!written && at == length)
        file.resize(length);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
