// libFuzzer target for the ID3 tag reader and the ID3v1 writer. Each input
// becomes a file; the tagger reads it, answers every getter, takes setters
// made from the input and writes its trailer back. Any crash, sanitizer
// report, over-sized allocation or broken promise below is a finding.
#include "fuzzcheck.h"
#include "tags/id3genres.h"
#include "tags/id3tagger.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

FUZZ_ALLOCATION_BOUND(qint64(4) << 20);

namespace {

// One file per process (libFuzzer's fork mode runs many), removed at exit.
struct ScratchFile {
    QString path;
    ScratchFile()
    {
        const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                        : QDir::tempPath();
        path = QStringLiteral("%1/id3fuzz-%2.mp3").arg(dir).arg(::getpid());
    }
    ~ScratchFile() { QFile::remove(path); }
};

bool WriteInput(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

void ReadEverything(const ID3Tagger& tag, qsizetype inputSize)
{
    FUZZ_CHECK(tag.tagid.size() == tag.tagdata.size());
    FUZZ_CHECK(tag.tagpos.size() - tag.tagid.size() <= 1);
    qsizetype held = 0;
    for (const QByteArray& body : tag.tagdata)
        held += body.size();
    FUZZ_CHECK(held <= inputSize);
    for (const QString& text : {tag.GetTitle(), tag.GetArtist(), tag.GetAlbum(), tag.GetGenre(),
                                tag.GetDescription(), tag.GetTrack(), tag.GetComments(),
                                tag.GetYear(), tag.GetComposer(), tag.GetLyrics(),
                                tag.GetDiscNum(), tag.GetBPM(), tag.GetTag("TCON")})
        FUZZ_CHECK(text.size() <= 2 * inputSize + 8);
}

// What a re-read of a written trailer must give for a field set to `value`.
QString TrailerField(const QString& value, int width)
{
    QByteArray bytes = value.toLatin1().left(width);
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch;
    const QString& path = scratch.path;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!WriteInput(path, input))
        return 0;

    ID3Tagger tag(path);
    ReadEverything(tag, input.size());

    // Values for the editing side come from the input's last bytes. The
    // tagger holds each as UTF-8 (a genre as its key, when it names one),
    // where a Latin-1 character past ASCII takes two bytes.
    const QString value = QString::fromLatin1(input.right(40));
    tag.SetTitle(value);
    tag.SetGenre(value.left(12));
    tag.SetTrack(value.mid(3, 6));
    tag.SetComments(value);
    tag.SetYear(value.left(5));
    const QString genreKey = ID3Genres::KeyForName(value.left(12));
    const QString genre = genreKey.isEmpty() ? value.left(12) : genreKey;
    const qsizetype set = 2 * value.toUtf8().size() + genre.toUtf8().size() + value.mid(3, 6).toUtf8().size()
        + value.left(5).toUtf8().size();
    ReadEverything(tag, input.size() + set);

    const bool trailerRead = tag.version == 1 && !input.toUpper().startsWith("ID3");
    const bool written = tag.Write();
    FUZZ_CHECK(written == (tag.version == 1));
    if (trailerRead) {
        const ID3Tagger again(path);
        FUZZ_CHECK(again.version == 1);
        FUZZ_CHECK(again.GetTitle() == TrailerField(value, 30));
        FUZZ_CHECK(again.GetComments() == TrailerField(value, 28));
    }
    return 0;
}
