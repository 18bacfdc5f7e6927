// The movie tests' shared folder of sounds and movies, and their helpers.
#include "movietest.h"

#include "playerfixtures.h"

#include <sys/stat.h>

// The body is a text-encoding byte, the MIME type with its terminator, the picture type and an
// empty description, 14 bytes ahead of the picture. The frame size is a plain big-endian word, but
// the tag size is syncsafe, seven bits a byte: for 100000 bytes the frame is 100024 bytes and is
// written as 0, 6, 13, 56.
QByteArray MovieTest::CoverTag(int bytes)
{
    QByteArray picture(bytes, '\0');
    for (qsizetype i = 0; i < picture.size(); i += 4096)
        picture[i] = char(i / 4096);  // every page a page of its own
    const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + picture;
    QByteArray frame = "APIC";
    frame.append(char(body.size() >> 24)).append(char(body.size() >> 16)).append(char(body.size() >> 8)).append(char(body.size()));
    frame += QByteArray(2, '\0') + body;
    const int n = int(frame.size());
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag.append(char((n >> 21) & 0x7f)).append(char((n >> 14) & 0x7f)).append(char((n >> 7) & 0x7f)).append(char(n & 0x7f));
    return tag + frame;
}

// Bytes are read unsigned, so 0xC8 counts as 200 rather than -56; an empty array gives 0.
int MovieTest::MaxLevel(const QByteArray& levels)
{
    int m = 0;
    for (char c : levels)
        m = qMax(m, int(quint8(c)));
    return m;
}

// QFile::copy does not overwrite, so any old target is removed first.
bool MovieTest::Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool MovieTest::WriteSnow(const QString& path) const
{
    return PlayerFixtures::Encode("videotestsrc num-buffers=250 pattern=snow ! "
                                  "video/x-raw,width=160,height=120,framerate=25/1 ! theoraenc ! "
                                  "oggmux ! filesink name=out",
                                  path);
}

void MovieTest::initTestCase()
{
    // Before GStreamer starts: the tag lists are counted.
    qputenv("GST_TRACERS", "leaks(filters=\"GstTagList\")");
    Movie::SetFakeSinks(true);
    QVERIFY(PlayerFixtures::WriteWav(F("tone.wav"), 2.0));
    QVERIFY(PlayerFixtures::WriteWav(F("short.wav"), 0.3));
    QVERIFY(PlayerFixtures::WriteWav(F("loudthensilent.wav"), 2.5, 1.5));
    // haveMp3 and haveVideo stay false where an encoder fails, so tests can skip; the WAVs are
    // written by hand and must succeed.
    haveMp3 = PlayerFixtures::WriteMp3(F("tagged.mp3"), 3.0, true)
        && PlayerFixtures::WriteMp3(F("plain.mp3"), 3.0, false);
    haveVideo = PlayerFixtures::WriteVideo(F("clip.ogv"), 320, 240, 50)
        && PlayerFixtures::WriteVideo(F("withsound.ogv"), 160, 120, 25, true);
    // Files named for what they are not: the bytes choose the pipeline.
    QVERIFY(Copy(F("tone.wav"), F("wave.mp3")));
    if (haveMp3)
        QVERIFY(Copy(F("plain.mp3"), F("mpeg.wav")));
    // A named pipe with a sound's name: reading it blocks until something opens it for writing.
    QVERIFY(mkfifo(QFile::encodeName(F("pipe.mp3")).constData(), 0600) == 0);
    haveSnow = haveVideo && WriteSnow(F("snow.ogv"));
    QFile text(F("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4000, 'x')) > 0);
    text.close();
    QFile empty(F("empty.mp3"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    if (haveMp3) {
        QFile whole(F("tagged.mp3"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(F("truncated.mp3"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // tagged.mp3 begins with a 68-byte ID3 tag, so these 60 bytes end before its last frame
        // does and hold no audio.
        cut.write(whole.read(60));  // the tag's head and nothing else
    }
}
