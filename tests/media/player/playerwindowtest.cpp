// The player tests' files, window and helpers.
#include "playerwindowtest.h"

#include "app/varoglobals.h"
#include "mainwindow/rectanglecontrol.h"
#include "platform/quit.h"
#include "playerfixtures.h"
#include "ui/pictures/pictures.h"

#include <QElapsedTimer>
#include <sys/stat.h>

// Reads column 0 of every row of the file properties list, from top to bottom.
QStringList PlayerWindowTest::Labels() const
{
    QStringList labels;
    for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
        labels << C().FilePropsList->Cell(r, 0);
    return labels;
}

// Returns column 1 of the first row whose column 0 equals the label, so a duplicate label gives
// the upper row; with no match it gives "(none)", which then shows as that text in a failed
// comparison.
QString PlayerWindowTest::Value(const QString& label) const
{
    for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
        if (C().FilePropsList->Cell(r, 0) == label)
            return C().FilePropsList->Cell(r, 1);
    return QStringLiteral("(none)");
}

// Both the normal and pressed pictures must equal the named pause pictures, compared as images.
bool PlayerWindowTest::PauseLook() const
{
    return C().PlayControlBtn->NormalPicture.toImage() == Pictures::Named(QStringLiteral("pbiavpause")).toImage()
        && C().PlayControlBtn->PressedPicture.toImage() == Pictures::Named(QStringLiteral("pbiavpauseon")).toImage();
}

bool PlayerWindowTest::PlayLook() const
{
    return C().PlayControlBtn->NormalPicture.toImage() == Pictures::Named(QStringLiteral("pbiavplay")).toImage()
        && C().PlayControlBtn->PressedPicture.toImage() == Pictures::Named(QStringLiteral("pbiavplayon")).toImage();
}

// Polls every 5 ms, letting events run, for at most 30 seconds; false only if the open is still
// going.
bool PlayerWindowTest::Opened() const
{
    QElapsedTimer t;
    t.start();
    while (C().MediaPlayer->IsOpening() && t.elapsed() < 30000)
        QTest::qWait(5);
    return !C().MediaPlayer->IsOpening();
}

void PlayerWindowTest::Audio(const char* name, const char* label)
{
    // Switches the view tabs to value 1 before playing.
    C().ViewTabs->SetValue(1);
    w->PlayAudioFile(F(name), QString::fromLatin1(label));
    QVERIFY(Opened());
}

void PlayerWindowTest::Video(const char* name, const char* label, bool zoom)
{
    C().ViewTabs->SetValue(1);
    w->PlayVideoFile(F(name), QString::fromLatin1(label), zoom);
    QVERIFY(Opened());
}

// Files are made once per run in the temporary directory; haveMp3 and haveVideo stay false when an
// encoder is missing.
void PlayerWindowTest::initTestCase()
{
    Movie::SetFakeSinks(true);
    QVERIFY(PlayerFixtures::WriteWav(F("tone.wav"), 2.0));
    QVERIFY(PlayerFixtures::WriteWav(F("long.wav"), 12.0, 0, 1000, 0.1));
    QVERIFY(PlayerFixtures::WriteWav(F("oneandabit.wav"), 1.2));
    haveMp3 = PlayerFixtures::WriteMp3(F("tagged.mp3"), 2.0, true)
        && PlayerFixtures::WriteMp3(F("plain.mp3"), 2.0, false);
    haveVideo = PlayerFixtures::WriteVideo(F("small.ogv"), 320, 240, 25)
        && PlayerFixtures::WriteVideo(F("large.ogv"), 640, 480, 10);
    QFile text(F("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a movie") > 0);
    text.close();
    // WAV data under an .mp3 name.
    QFile::copy(F("tone.wav"), F("wave.mp3"));
    // A named pipe that only the owner can read or write.
    QVERIFY(mkfifo(QFile::encodeName(F("pipe.mp3")).constData(), 0600) == 0);
    // 130 buffers of 1017 samples is 132210 samples, about 3.0 seconds at 44100 Hz.
    QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100,channels=2 ! avenc_aac ! aacparse ! audio/mpeg,stream-format=adts ! filesink name=out",
                                   F("late.aac")));
    QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100,channels=2 ! avenc_aac ! mp4mux ! filesink name=out",
                                   F("soundonly.mp4")));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(F("picture.png")));
}

void PlayerWindowTest::init()
{
    // Volume, bass and treble are reset before each window is made, so one test's settings don't
    // reach the next.
    VaroGlobals::varovolume = 128;
    VaroGlobals::varobass = 0;
    VaroGlobals::varotreble = 0;
    w = std::make_unique<Varolune>();
    w->show();
}

void PlayerWindowTest::cleanup()
{
    w.reset();
    // Clears any quit request a test made, after its window is gone.
    Platform::ResetQuitRequest();
}
