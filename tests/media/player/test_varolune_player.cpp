// The main window's player: loading audio and video (off the window's
// thread, the newest file winning) with their rows and layout, the position
// query, the transport bar, the timer and the level display, with fake sound
// sinks.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "app/varoglobals.h"
#include "browser/commands/browsecontrols.h"
#include "favourites/qfdatacaster.h"
#include "mainwindow/controllayout.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/varolune.h"
#include "media/player/equalizercanvas.h"
#include "media/player/levelbands.h"
#include "media/player/movieplayer.h"
#include "media/player/videoframe.h"
#include "media/view/fileprops.h"
#include "platform/quit.h"
#include "platform/pictureclipboard.h"
#include "app/windowopeners.h"
#include "media/view/mediadialogs.h"
#include "playerfixtures.h"
#include "settings/prefswin.h"
#include "ui/pictures/pictures.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QThread>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QPointer>
#include <QScopeGuard>
#include <gst/gst.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// Every change of state that takes an element down (to PAUSED or below)
// asked for on the window's thread while watched: GStreamer's tracing
// hooks see each element's change, whoever asks for it.
struct DownTracer {
    GstTracer parent;
};
struct DownTracerClass {
    GstTracerClass parent;
};
G_DEFINE_TYPE(DownTracer, down_tracer, GST_TYPE_TRACER)
void down_tracer_class_init(DownTracerClass*) {}
void down_tracer_init(DownTracer*) {}

std::atomic<bool> g_watchingDowns{false};
std::atomic<int> g_downsOnGui{0};
std::thread::id g_gui;

void OnChangeState(GstTracer*, guint64, GstElement*, GstStateChange transition)
{
    if (g_watchingDowns.load() && std::this_thread::get_id() == g_gui
        && GST_STATE_TRANSITION_NEXT(transition) < GST_STATE_TRANSITION_CURRENT(transition))
        ++g_downsOnGui;
}

// Counts from now on; the hook itself stays (hooks cannot be taken out).
void WatchDownsOnGui()
{
    static const bool hooked = [] {
        auto* tracer = static_cast<GstTracer*>(g_object_new(down_tracer_get_type(), nullptr));
        gst_tracing_register_hook(tracer, "element-change-state-pre", G_CALLBACK(&OnChangeState));
        return true;
    }();
    Q_UNUSED(hooked)
    g_gui = std::this_thread::get_id();
    g_downsOnGui.store(0);
    g_watchingDowns.store(true);
}

} // namespace

class TestVarolunePlayer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;
    std::unique_ptr<Varolune> w;

    QString F(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    const MainControls& C() const { return w->Controls(); }

    QStringList Labels() const
    {
        QStringList labels;
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            labels << C().FilePropsList->Cell(r, 0);
        return labels;
    }
    QString Value(const QString& label) const
    {
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            if (C().FilePropsList->Cell(r, 0) == label)
                return C().FilePropsList->Cell(r, 1);
        return QStringLiteral("(none)");
    }
    bool PauseLook() const
    {
        return C().PlayControlBtn->NormalPicture.toImage() == Pictures::Named(QStringLiteral("pbiavpause")).toImage()
            && C().PlayControlBtn->PressedPicture.toImage() == Pictures::Named(QStringLiteral("pbiavpauseon")).toImage();
    }
    bool PlayLook() const
    {
        return C().PlayControlBtn->NormalPicture.toImage() == Pictures::Named(QStringLiteral("pbiavplay")).toImage()
            && C().PlayControlBtn->PressedPicture.toImage() == Pictures::Named(QStringLiteral("pbiavplayon")).toImage();
    }
    // Waits for the open in the background to end.
    bool Opened() const
    {
        QElapsedTimer t;
        t.start();
        while (C().MediaPlayer->IsOpening() && t.elapsed() < 30000)
            QTest::qWait(5);
        return !C().MediaPlayer->IsOpening();
    }
    void Audio(const char* name, const char* label = "WAV")
    {
        C().ViewTabs->SetValue(1);
        w->PlayAudioFile(F(name), QString::fromLatin1(label));
        QVERIFY(Opened());
    }
    void Video(const char* name, const char* label = "Ogg", bool zoom = false)
    {
        C().ViewTabs->SetValue(1);
        w->PlayVideoFile(F(name), QString::fromLatin1(label), zoom);
        QVERIFY(Opened());
    }
    // Whether this process holds `path` open.
    static bool HoldsOpen(const QString& path)
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                return true;
        return false;
    }
    static int MaxLevel(const QByteArray& levels)
    {
        int m = 0;
        for (char c : levels)
            m = qMax(m, int(quint8(c)));
        return m;
    }
    // Until the guard returned goes, Print asks no page setup, answers its
    // dialog by itself and writes its page to `pdf`.
    [[nodiscard]] static auto PrintToPdf(const QString& pdf)
    {
        VaroGlobals::PageSettings.clear();
        VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
        MediaDialogs::SetPrintHook([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        return qScopeGuard([] {
            VaroGlobals::SetPageSetupHook({});
            MediaDialogs::SetPrintHook({});
        });
    }
    static QByteArray Page(const QString& pdf)
    {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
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
        QFile::copy(F("tone.wav"), F("wave.mp3"));
        QVERIFY(mkfifo(QFile::encodeName(F("pipe.mp3")).constData(), 0600) == 0);
        QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100,channels=2 ! avenc_aac ! aacparse ! audio/mpeg,stream-format=adts ! filesink name=out",
                                       F("late.aac")));
        QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100,channels=2 ! avenc_aac ! mp4mux ! filesink name=out",
                                       F("soundonly.mp4")));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(F("picture.png")));
    }
    void init()
    {
        VaroGlobals::varovolume = 128;
        VaroGlobals::varobass = 0;
        VaroGlobals::varotreble = 0;
        w = std::make_unique<Varolune>();
        w->show();
    }
    void cleanup()
    {
        w.reset();
        Platform::ResetQuitRequest();
    }

    void audioLoadsWithItsRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("labels");
        const QStringList plain{"File Name: ", "Type: ", "Duration: ", "Size: ", "Created: ", "Modified: "};
        QStringList tagged = plain;
        for (const char* l : {"Info: ", "Genre: ", "Album: ", "Artist: ", "Title: "})
            tagged.insert(3, QString::fromLatin1(l));
        QTest::newRow("wav") << "tone.wav" << "WAV" << "WAV audio" << plain;
        QTest::newRow("mp3 without a tag") << "plain.mp3" << "MP3" << "MP3 audio" << plain;
        QTest::newRow("mp3 with a tag") << "tagged.mp3" << "MP3" << "MP3 audio" << tagged;
        QTest::newRow("CD track") << "tone.wav" << "CD Audio" << "CD Audio" << plain;
        // The name says MP3, the bytes say WAV: the bytes win.
        QTest::newRow("wav named .mp3") << "wave.mp3" << "MP3" << "MP3 audio" << plain;
    }
    void audioLoadsWithItsRows()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        QFETCH(QString, type);
        QFETCH(QStringList, labels);
        if (file.endsWith(QLatin1String(".mp3")) && !haveMp3)
            QSKIP("encoder missing");
        VaroGlobals::varovolume = 255;
        VaroGlobals::varobass = -256;
        VaroGlobals::varotreble = 128;
        C().MediaPlayer->show();
        Audio(qPrintable(file), qPrintable(label));
        QVERIFY(C().MediaPlayer->HasMovie());
        QVERIFY(C().MediaPlayer->isHidden());
        QVERIFY(C().PlayerBox->isVisible() && C().PlayerBox->isEnabled());
        QVERIFY(C().EQBox->isVisible() && C().EQBox->isEnabled());
        // An MP3's frames are counted on a worker: its length may come a
        // moment after it opened.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(w->MaxPosition - 2.0) < 0.1, qPrintable(QString::number(w->MaxPosition)),
                                  10000);
        QVERIFY(w->IsEQReady);
        QVERIFY(C().EQTimer->isActive());
        QVERIFY(w->IsMoviePlaying);
        QVERIFY(PauseLook());
        Movie* movie = C().MediaPlayer->GetMovie();
        QCOMPARE(movie->VolumeFactor(), 1.0);
        QCOMPARE(movie->BandGain(0), -12.0);
        QCOMPARE(movie->BandGain(2), 6.0);
        QCOMPARE(Labels(), labels);
        QCOMPARE(Value(QStringLiteral("File Name: ")), file);
        QCOMPARE(Value(QStringLiteral("Type: ")), type);
        QCOMPARE(Value(QStringLiteral("Duration: ")), QStringLiteral("00:00:02"));
        if (labels.contains(QStringLiteral("Title: "))) {
            QCOMPARE(Value(QStringLiteral("Title: ")), QStringLiteral("Test Tone"));
            QCOMPARE(Value(QStringLiteral("Artist: ")), QStringLiteral("Varolune"));
        }
    }

    // While a file opens the list shows that file, not the one before: its
    // name, type, size and dates at once, its length and tag once opened.
    void rowsOfTheOpeningFile_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("audio after audio") << false;
        QTest::newRow("video after audio") << true;
    }
    void rowsOfTheOpeningFile()
    {
        QFETCH(bool, video);
        if (video && !haveVideo)
            QSKIP("encoder missing");
        Audio("tone.wav");
        QCOMPARE(Value(QStringLiteral("File Name: ")), QStringLiteral("tone.wav"));
        if (video)
            w->PlayVideoFile(F("small.ogv"), QStringLiteral("Ogg"), false);
        else
            w->PlayAudioFile(F("long.wav"), QStringLiteral("WAV"));
        QVERIFY(C().MediaPlayer->IsOpening());
        const QString name = video ? QStringLiteral("small.ogv") : QStringLiteral("long.wav");
        QCOMPARE(Labels(), (QStringList{"File Name: ", "Type: ", "Size: ", "Created: ", "Modified: "}));
        QCOMPARE(Value(QStringLiteral("File Name: ")), name);
        QCOMPARE(Value(QStringLiteral("Type: ")), video ? QStringLiteral("Ogg video") : QStringLiteral("WAV audio"));
        QCOMPARE(Value(QStringLiteral("Size: ")), FileProps::SizeText(QFileInfo(F(qPrintable(name))).size()));
        QVERIFY(Opened());
        QVERIFY(Labels().contains(QStringLiteral("Duration: ")));
        QCOMPARE(Value(QStringLiteral("File Name: ")), name);
    }

    // Saved preferences reach the loaded movie: only what changed.
    void savedSoundSettingsReachTheMovie()
    {
        Audio("tone.wav");
        Movie* movie = C().MediaPlayer->GetMovie();
        VaroGlobals::varovolume = 0;
        VaroGlobals::varobass = 256;
        VaroGlobals::varotreble = 256;
        QFDataCaster::Send(301, {1, 1, 0});
        QCOMPARE(movie->VolumeFactor(), 0.0);
        QCOMPARE(movie->BandGain(0), 12.0);
        QCOMPARE(movie->BandGain(2), 0.0);
    }

    // A pane of 441 by 459: the room under the bar is 431 by 357.
    void videoIsLaidOut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<QSize>("player");
        QTest::addColumn<QString>("pixels");
        QTest::newRow("own size") << "small.ogv" << false << false << QSize(320, 256) << "320 x 240";
        QTest::newRow("fitted, never grown") << "small.ogv" << true << false << QSize(320, 256) << "320 x 240";
        QTest::newRow("fitted") << "large.ogv" << true << false << QSize(431, 339) << "640 x 480";
        QTest::newRow("zoom 50% over fit") << "large.ogv" << true << true << QSize(320, 256) << "640 x 480";
    }
    void videoIsLaidOut()
    {
        QFETCH(QString, file);
        QFETCH(bool, fit);
        QFETCH(bool, zoom);
        QFETCH(QSize, player);
        QFETCH(QString, pixels);
        if (!haveVideo)
            QSKIP("encoder missing");
        w->ScaleCheck = fit;
        w->zoomWidth = w->zoomHeight = 0.5;
        C().ViewTabs->SetValue(1);
        Video(qPrintable(file), "Ogg", zoom);
        QVERIFY(C().MediaPlayer->isVisible());
        const QRect at = w->ControlRects().Rect(QStringLiteral("MediaPlayer"));
        QCOMPARE(at, QRect(QPoint(w->ControlRects().Rect(QStringLiteral("PlayerBox")).left(), 92), player));
        QCOMPARE(C().MediaPlayer->size(), player);
        QCOMPARE(Labels(), (QStringList{"File Name: ", "Type: ", "Duration: ", "Pixels: ", "Size: ", "Created: ", "Modified: "}));
        QCOMPARE(Value(QStringLiteral("Type: ")), QStringLiteral("Ogg video"));
        QCOMPARE(Value(QStringLiteral("Pixels: ")), pixels);
        QVERIFY(!w->IsEQReady);  // no sound track
        // The frame is painted into the player above its 16-pixel strip.
        QTRY_VERIFY(!C().MediaPlayer->GetMovie()->Frame().isNull());
        const QImage shown = C().MediaPlayer->grab().toImage();
        QVERIFY(shown.pixelColor(player.width() / 16, 4) != QColor(Qt::black));
        QCOMPARE(shown.pixelColor(4, player.height() - 4), QColor(Qt::black));
    }

    // A file that does not open: no movie, no message, no stale duration;
    // the length of the movie before stays for the timer.
    void fileThatIsNoMovie()
    {
        TestUtils::AlertRecorder alerts;
        Audio("tone.wav");
        const double before = w->MaxPosition;
        C().MediaPlayer->show();
        Audio("notes.txt", "MP3");
        QVERIFY(!C().MediaPlayer->HasMovie());
        QVERIFY(C().MediaPlayer->isHidden());
        QCOMPARE(w->MaxPosition, before);
        QCOMPARE(Value(QStringLiteral("Duration: ")), QStringLiteral("00:00:00"));
        Video("notes.txt", "QuickTime");
        QCOMPARE(Value(QStringLiteral("Pixels: ")), QStringLiteral("0 x 0"));
        QCOMPARE(Value(QStringLiteral("Duration: ")), QStringLiteral("00:00:00"));
        QVERIFY(alerts.alerts.isEmpty());
        w->PlayAudioFile(F("gone.wav"), QStringLiteral("WAV"));  // changes nothing
        QCOMPARE(Value(QStringLiteral("Pixels: ")), QStringLiteral("0 x 0"));
    }

    void positionOnlyOnThePlayerPage()
    {
        Audio("long.wav");
        C().MediaPlayer->SetPosition(3.0);
        QTRY_VERIFY(w->GetPlayerPosition() >= 3.0);
        C().ViewTabs->SetValue(0);
        QCOMPARE(w->GetPlayerPosition(), 0.0);
        QVERIFY(!w->IsMoviePlaying);
    }

    void transportWithNothingLoaded()
    {
        C().ViewTabs->SetValue(1);
        for (auto handler : {&Varolune::PlayBeginBtn_Action, &Varolune::PlayRewindBtn_Action,
                             &Varolune::PlayControlBtn_Action, &Varolune::PlaySkipBtn_Action,
                             &Varolune::PlayEndBtn_Action})
            (w.get()->*handler)();
        w->PlaySlider_MouseUp(3, 3);
        QVERIFY(!w->IsMoviePlaying);
        QVERIFY(PlayLook());
        w->EQTimer_Action();
        QCOMPARE(C().PlayDoneLabel->text(), QStringLiteral("00:00:00"));
        QCOMPARE(C().PlayLeftLabel->text(), QStringLiteral("00:00:00"));
        QCOMPARE(C().PlaySlider->value, 0);
    }

    void transport()
    {
        Audio("long.wav");
        Movie* movie = C().MediaPlayer->GetMovie();
        C().EQTimer->stop();
        // Playing: steps of 5 seconds.
        w->PlaySkipBtn_Action();
        QVERIFY(qAbs(movie->Position() - 5.0) < 0.1);
        w->PlayRewindBtn_Action();
        QVERIFY(qAbs(movie->Position()) < 0.2);
        // Pause keeps the place; steps shrink to one frame.
        w->PlayControlBtn_Action();
        QVERIFY(!w->IsMoviePlaying);
        QVERIFY(PlayLook());
        movie->SetPosition(4.0);
        QTRY_COMPARE(movie->Position(), 4.0);
        w->PlaySkipBtn_Action();
        // The pipeline, once its seek is done, says it in whole nanoseconds.
        QVERIFY(qAbs(movie->Position() - (4.0 + 1.0 / 24)) < 1e-6);
        w->PlayRewindBtn_Action();
        w->PlayRewindBtn_Action();
        QVERIFY(qAbs(movie->Position() - (4.0 - 1.0 / 24)) < 1e-6);
        // Play/pause in the middle goes on from there.
        w->PlayControlBtn_Action();
        QVERIFY(w->IsMoviePlaying);
        QVERIFY(PauseLook());
        QTRY_VERIFY(movie->Position() > 4.05);
        // Start and end keep the playing state.
        w->PlayBeginBtn_Action();
        QVERIFY(movie->Position() < 0.5);
        QVERIFY(w->IsMoviePlaying);
        w->PlayControlBtn_Action();
        w->PlayEndBtn_Action();
        QCOMPARE(movie->Position(), w->MaxPosition);
        QVERIFY(!w->IsMoviePlaying);
        // The slider seeks on release to its whole second.
        C().PlaySlider->value = 7;
        w->PlaySlider_MouseUp(0, 0);
        QTRY_COMPARE(movie->Position(), 7.0);
        // Paused at the end: play/pause starts again from 0.
        w->PlayEndBtn_Action();
        w->PlayControlBtn_Action();
        QVERIFY(w->IsMoviePlaying);
        QVERIFY(PauseLook());
        QVERIFY(movie->Position() < 0.5);
    }

    // The timer follows the movie and stops it at its rounded end, showing
    // the play look; play/pause then starts it again from 0.
    void timerRunsToTheEnd()
    {
        Audio("oneandabit.wav");
        QVERIFY(C().EQTimer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!w->IsMoviePlaying, 4000);
        QVERIFY(PlayLook());
        QCOMPARE(C().PlayDoneLabel->text(), QStringLiteral("00:00:01"));
        QCOMPARE(C().PlayLeftLabel->text(), QStringLiteral("00:00:00"));
        QCOMPARE(C().PlaySlider->Maximum, 1);
        QCOMPARE(C().PlaySlider->value, 1);
        w->PlayControlBtn_Action();
        QVERIFY(w->IsMoviePlaying);
        QVERIFY(C().MediaPlayer->Position() < 0.5);
    }

    // The slideshow waits for a playing sound to end before it steps on
    // (here: to an empty list, which it then reports).
    void slideshowWaitsForTheEnd()
    {
        TestUtils::AlertRecorder alerts;
        C().ViewTabs->SetValue(1);
        w->PlayAudioFile(F("oneandabit.wav"), QStringLiteral("WAV"));
        w->SShowTimer_Action();  // still opening
        QVERIFY(alerts.alerts.isEmpty());
        QVERIFY(Opened());
        w->SShowTimer_Action();
        QVERIFY(alerts.alerts.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!w->IsMoviePlaying, 4000);
        w->SShowTimer_Action();
        QCOMPARE(alerts.alerts.size(), 1);
    }

    void timerDoesNothingOnThePicturePage()
    {
        Audio("long.wav");
        C().ViewTabs->SetValue(0);
        C().PlayDoneLabel->setText(QStringLiteral("kept"));
        w->EQTimer_Action();
        QCOMPARE(C().PlayDoneLabel->text(), QStringLiteral("kept"));
    }

    void levelDisplayMovesAndClears()
    {
        Audio("tone.wav");
        const QImage empty = LevelBands::Render(QByteArray(), C().Equalizer->size());
        // The 1 kHz tone stands in the fourth octave, drawn from x = 21.
        QTRY_VERIFY_WITH_TIMEOUT(!C().Equalizer->Picture().isNull()
                                     && C().Equalizer->Picture().pixelColor(21, 20) == LevelBands::Bar, 3000);
        QCOMPARE(C().Equalizer->grab().toImage().convertToFormat(QImage::Format_RGB32).pixelColor(21, 41),
                 LevelBands::Bar);
        w->ClearEQBands();
        QCOMPARE(C().Equalizer->Picture(), empty);
        QCOMPARE(w->GetEQBandLevels(nullptr, 8), QByteArray());
    }

    void optionsOpenTheSoundPage()
    {
        w->PlayPrefsBtn_Action();
        w->PlayPrefsBtn_Action();
        int open = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* prefs = qobject_cast<PrefsWin*>(top); prefs && prefs->isVisible()) {
                ++open;
                QCOMPARE(prefs->PrefsTabs->currentIndex(), 1);
                prefs->close();
            }
        }
        QCOMPARE(open, 1);
    }

    // A new file releases the old pipeline (in the background: its file is
    // closed soon); the file commands' shutdown releases it at once.
    void oldMoviesAreReleased()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        Video("small.ogv");
        QPointer<Movie> old = C().MediaPlayer->GetMovie();
        // The releaser may free the old movie at once, nulling the pointer.
        const Movie* oldAddress = old.data();
        QVERIFY(old && w->IsMoviePlaying);
        C().ViewTabs->SetValue(0);
        QVERIFY(!w->IsMoviePlaying);
        C().ViewTabs->SetValue(1);
        w->PlayVideoFile(F("large.ogv"), QStringLiteral("Ogg"), false);
        QVERIFY(C().MediaPlayer->GetMovie() != oldAddress);
        QTRY_VERIFY(!old);
        QTRY_VERIFY(!HoldsOpen(F("small.ogv")));
        QVERIFY(Opened());
        BrowseControls::ShutDownPlayer(C());
        QVERIFY(!C().MediaPlayer->HasMovie());
        QVERIFY(!w->IsMoviePlaying);
        QVERIFY(QFile::rename(F("large.ogv"), F("renamed.ogv")) && QFile::rename(F("renamed.ogv"), F("large.ogv")));
    }

    // The frame that Copy and Print put out is decoded on a worker, off the
    // window's thread; the clipboard keeps what it held until the frame
    // comes, the page is written by the worker.
    void movieFrameOutputs()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        Video("small.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        w->selmediafile = F("small.ogv");  // as the list's click sets it
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("another program's"));
        w->CopyShownMedia();
        QCOMPARE(clipboard->text(), QStringLiteral("another program's"));
        QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240), 15000);

        const QString pdf = F("frame.pdf");
        const auto printing = PrintToPdf(pdf);
        w->PrintShownMedia();
        QTRY_VERIFY_WITH_TIMEOUT(Page(pdf).contains("%%EOF"), 15000);
        QVERIFY(Page(pdf).contains("/Width 320") && Page(pdf).contains("/Height 240"));
    }

    // With the movie's file turned into a FIFO that nobody writes for 2 s,
    // the window does not wait for it. No frame comes out of it, each
    // output says so, and the clipboard keeps what it held.
    void movieFrameOutputsLeaveTheWindowFree()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
        QVERIFY(QFile::copy(F("small.ogv"), F("held.ogv")));
        Video("held.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        w->selmediafile = F("held.ogv");
        QVERIFY(QFile::remove(F("held.ogv")));
        const QByteArray fifo = QFile::encodeName(F("held.ogv"));
        QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
        // From 2 s on, for a few seconds, a writer that writes nothing lets
        // every reader waiting for one through.
        const auto writeLater = [fifo] {
            return std::thread([fifo] {
                QThread::msleep(2000);
                QElapsedTimer tried;
                tried.start();
                while (tried.elapsed() < 5000) {
                    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                    QThread::msleep(5);
                }
            });
        };
        const auto printing = PrintToPdf(F("never.pdf"));
        const QList<std::pair<void (Varolune::*)(), QString>> outputs{
            {&Varolune::CopyShownMedia, QStringLiteral("Unable to copy item to the clipboard.")},
            {&Varolune::PrintShownMedia, QStringLiteral("Unable to print item.")}};
        for (const auto& [output, alert] : outputs) {
            alerts.alerts.clear();
            std::thread writer = writeLater();
            QElapsedTimer asked;
            asked.start();
            (w.get()->*output)();
            const qint64 returned = asked.elapsed();
            QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 20000);
            writer.join();
            QCOMPARE(alerts.alerts.first().message, alert);
            QVERIFY2(returned < 1000, qPrintable(QString::number(returned)));
        }
        QVERIFY(!QFile::exists(F("never.pdf")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("another program's"));
        QFile::remove(F("held.ogv"));
    }

    void heldFrameGrabGivesWay_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<bool>("copy");
        QTest::newRow("FIFO, Copy") << "fifo" << true;
        QTest::newRow("FIFO, Print") << "fifo" << false;
        QTest::newRow("share that stops answering, Copy") << "stalled" << true;
        QTest::newRow("share that stops answering, Print") << "stalled" << false;
    }

    // The shown movie's file turns into a FIFO nobody writes, or stops
    // answering as a network share can: the output says it has no frame,
    // the clipboard keeps what it held, and the next movie's outputs work.
    void heldFrameGrabGivesWay()
    {
        QFETCH(QString, hold);
        QFETCH(bool, copy);
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QFile::remove(F("held.ogv"));
        QVERIFY(QFile::copy(F("small.ogv"), F("held.ogv")));
        Video("held.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        const QByteArray held = QFile::encodeName(F("held.ogv"));
        // Shared with the grab's thread, which may outlive this test.
        struct Share {
            std::mutex lock;
            std::condition_variable answered;
            bool answer = false;
        };
        auto share = std::make_shared<Share>();
        if (hold == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(F("held.ogv")));
            QVERIFY(mkfifo(held.constData(), 0600) == 0);
        } else {
            VideoFrame::SetPatienceForTest(1000);
            VideoFrame::SetGrabHookForTest([share, path = F("held.ogv")](const QString& grabbed) {
                std::unique_lock<std::mutex> hold(share->lock);
                if (grabbed == path)
                    share->answered.wait(hold, [&share] { return share->answer; });
            });
        }
        // Whatever the outcome, nothing is left waiting on the file.
        const auto letGo = qScopeGuard([share, held] {
            {
                std::lock_guard<std::mutex> hold(share->lock);
                share->answer = true;
            }
            share->answered.notify_all();
            const int fd = ::open(held.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            VideoFrame::SetGrabHookForTest({});
            VideoFrame::SetPatienceForTest(0);
        });
        const QString pdf = F("frame.pdf");
        QFile::remove(pdf);
        const auto printing = PrintToPdf(pdf);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("another program's"));
        const auto output = copy ? &Varolune::CopyShownMedia : &Varolune::PrintShownMedia;

        (w.get()->*output)();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 20000);
        QCOMPARE(alerts.alerts.first().message, copy ? QStringLiteral("Unable to copy item to the clipboard.")
                                                     : QStringLiteral("Unable to print item."));
        // A file that stopped answering is named; the selection is not blamed.
        if (hold == QLatin1String("stalled"))
            QVERIFY2(alerts.alerts.first().explanation.contains(QStringLiteral("\u201cheld.ogv\u201d does not answer")),
                     qPrintable(alerts.alerts.first().explanation));
        QCOMPARE(clipboard->text(), QStringLiteral("another program's"));
        QVERIFY(!QFile::exists(pdf));

        Video("small.ogv");
        (w.get()->*output)();
        if (copy)
            QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240),
                                      20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(Page(pdf).contains("%%EOF"), 20000);
        QCOMPARE(alerts.alerts.size(), 1);
        QFile::remove(F("held.ogv"));
    }

    // A copy that fails after a later one was asked for says nothing: the
    // later one is what the user waits for.
    void onlyTheLatestCopySpeaks()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QVERIFY(QFile::copy(F("small.ogv"), F("slow.ogv")));
        Video("slow.ogv");
        std::atomic<bool> later{false};
        // The grab of slow.ogv fails, but only once the later copy was asked.
        VideoFrame::SetGrabHookForTest([&later, path = F("slow.ogv")](const QString& grabbed) {
            if (grabbed != path)
                return;
            QElapsedTimer waited;
            waited.start();
            while (!later.load() && waited.elapsed() < 10000)
                QThread::msleep(5);
            QFile::remove(path);
        });
        const auto restore = qScopeGuard([] { VideoFrame::SetGrabHookForTest({}); });
        w->CopyShownMedia();
        Video("small.ogv");
        w->CopyShownMedia();
        later.store(true);
        QClipboard* clipboard = QGuiApplication::clipboard();
        QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240), 20000);
        QTest::qWait(200);
        QVERIFY(alerts.alerts.isEmpty());
    }

    // A picture shown after a movie releases it: its file is closed soon.
    void pictureReleasesTheMovie()
    {
        Audio("long.wav");
        QVERIFY(C().MediaPlayer->HasMovie());
        QVERIFY(HoldsOpen(F("long.wav")));
        w->LoadMediaFile(F("picture.png"), QStringLiteral("image"), QStringLiteral("PNG"), false, false);
        QVERIFY(!C().MediaPlayer->HasMovie());
        QTRY_VERIFY(!HoldsOpen(F("long.wav")));
    }

    void movieLetGoOffTheWindowsThread_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("picture clicked") << "picture";
        QTest::newRow("another movie clicked") << "movie";
        QTest::newRow("rename, move or Trash") << "file command";
        QTest::newRow("window closed") << "close";
    }

    // Taking a large video's pipeline down holds its thread for a quarter of
    // a second, and even pausing it waits for its threads and the sound
    // device: wherever the movie goes, neither happens on the window's
    // thread.
    void movieLetGoOffTheWindowsThread()
    {
        QFETCH(QString, how);
        if (!haveVideo)
            QSKIP("encoder missing");
        Video("small.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        QVERIFY(C().MediaPlayer->IsPlaying());
        // A child goes in the movie's destructor, on the thread that runs it.
        auto* probe = new QObject(C().MediaPlayer->GetMovie());
        auto endedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        connect(probe, &QObject::destroyed, [endedOn] { endedOn->store(QThread::currentThread()); });
        WatchDownsOnGui();
        const auto stopWatching = qScopeGuard([] { g_watchingDowns.store(false); });
        if (how == QLatin1String("picture")) {
            w->LoadMediaFile(F("picture.png"), QStringLiteral("image"), QStringLiteral("PNG"), false, false);
        } else if (how == QLatin1String("movie")) {
            w->PlayVideoFile(F("large.ogv"), QStringLiteral("Ogg"), false);
        } else if (how == QLatin1String("file command")) {
            BrowseControls::ShutDownPlayer(C());
            // The file is free for the command all the same.
            QVERIFY(QFile::rename(F("small.ogv"), F("renamed.ogv")));
            QVERIFY(QFile::rename(F("renamed.ogv"), F("small.ogv")));
        } else {
            w.reset();
        }
        QVERIFY(!w || how == QLatin1String("movie") || !C().MediaPlayer->HasMovie());
        QVERIFY(!w || !w->IsMoviePlaying);
        QTRY_VERIFY_WITH_TIMEOUT(endedOn->load(), 10000);
        QVERIFY(endedOn->load() != QCoreApplication::instance()->thread());
        QCOMPARE(g_downsOnGui.load(), 0);
        QTRY_VERIFY(!HoldsOpen(F("small.ogv")));
        if (how == QLatin1String("movie"))
            QVERIFY(Opened());
    }

    // Opening runs off the window's thread: a FIFO named like a sound, or any
    // file, leaves the window free at once; the newest click wins.
    void openingNeverHoldsTheWindow()
    {
        TestUtils::AlertRecorder alerts;
        C().ViewTabs->SetValue(1);
        QElapsedTimer t;
        t.start();
        w->PlayAudioFile(F("pipe.mp3"), QStringLiteral("MP3"));
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(Opened());
        QVERIFY(!C().MediaPlayer->HasMovie());
        QCOMPARE(Value(QStringLiteral("File Name: ")), QStringLiteral("pipe.mp3"));
        QVERIFY(alerts.alerts.isEmpty());

        w->PlayAudioFile(F("long.wav"), QStringLiteral("WAV"));
        w->PlayAudioFile(F("tone.wav"), QStringLiteral("WAV"));
        QVERIFY(C().MediaPlayer->IsOpening());
        QVERIFY(Opened());
        QCOMPARE(C().MediaPlayer->GetMovie()->Path(), F("tone.wav"));
        QTest::qWait(200);  // the older open, were it delivered, would land now
        QCOMPARE(C().MediaPlayer->GetMovie()->Path(), F("tone.wav"));
        QCOMPARE(Value(QStringLiteral("File Name: ")), QStringLiteral("tone.wav"));
        QVERIFY(qAbs(w->MaxPosition - 2.0) < 0.1);
    }

    // The window closing while an open runs neither waits for it nor
    // gets it afterwards.
    void closingDuringAnOpen()
    {
        C().ViewTabs->SetValue(1);
        w->PlayAudioFile(F("long.wav"), QStringLiteral("WAV"));
        QElapsedTimer t;
        t.start();
        w.reset();
        QVERIFY(t.elapsed() < 2000);
        QTRY_COMPARE_WITH_TIMEOUT(MoviePlayer::OpensRunning(), 0, 20000);
    }

    // The stored volume is in the pipeline before the first buffer: at 0
    // the first level reading is silence.
    void noLoudFirstMoment()
    {
        VaroGlobals::varovolume = 0;
        Audio("tone.wav");
        Movie* movie = C().MediaPlayer->GetMovie();
        QVERIFY(movie);
        QTRY_VERIFY_WITH_TIMEOUT(movie->LevelReadings() > 0, 8000);
        QCOMPARE(MaxLevel(movie->FirstLevels()), 0);
    }

    // A file that fails after one that played shows its own empty state.
    void failureAfterPlayingShowsNothingOld()
    {
        Audio("long.wav");
        QTRY_VERIFY_WITH_TIMEOUT(C().PlayDoneLabel->text() != QLatin1String("00:00:00"), 10000);
        QVERIFY(C().PlaySlider->value > 0);
        Audio("notes.txt", "MP3");
        QVERIFY(!C().MediaPlayer->HasMovie());
        QCOMPARE(C().PlayDoneLabel->text(), QStringLiteral("00:00:00"));
        QCOMPARE(C().PlayLeftLabel->text(), QStringLiteral("00:00:00"));
        QCOMPARE(C().PlaySlider->value, 0);
        QVERIFY(PlayLook());
        QVERIFY(!w->IsMoviePlaying);
    }

    // A length told only while playing: the timer, the slider, the row and
    // Track End follow it, and no time text is ever negative.
    void lengthLearntWhilePlaying()
    {
        Audio("late.aac", "AAC");
        QVERIFY(C().MediaPlayer->HasMovie());
        QStringList texts;
        QTRY_VERIFY_WITH_TIMEOUT((texts << C().PlayLeftLabel->text() << C().PlayDoneLabel->text(), !w->IsMoviePlaying), 15000);
        for (const QString& text : texts)
            QVERIFY2(!text.contains(QLatin1Char('-')), qPrintable(text));
        QVERIFY2(qAbs(w->MaxPosition - 3.0) < 0.2, qPrintable(QString::number(w->MaxPosition)));
        QCOMPARE(Value(QStringLiteral("Duration: ")), QStringLiteral("00:00:03"));
        QTRY_COMPARE(C().PlaySlider->Maximum, 3);
        w->PlayBeginBtn_Action();
        w->PlayEndBtn_Action();
        QTRY_VERIFY(qAbs(C().MediaPlayer->Position() - w->MaxPosition) < 0.05);
    }

    // While the frames of a long file are counted its length is not known:
    // the row shows nothing, nothing is shown as left, the slider ends where
    // the sound is and Track End stays there. (The parser's guess from the
    // quiet start would be years.)
    void noGuessedLengthWhileCounting()
    {
        if (!PlayerFixtures::WriteVbrMp3(F("counting.mp3"), 2.0, 8.0))
            QSKIP("encoder missing");
        {
            QFile file(F("counting.mp3"));
            QVERIFY(file.resize(file.size() + (qint64(64) << 30)));  // sparse: minutes to count, no disk used
        }
        const auto cleanup = qScopeGuard([this] { QFile::remove(F("counting.mp3")); });
        Audio("counting.mp3", "MP3");
        QVERIFY(C().MediaPlayer->HasMovie());
        QCOMPARE(Value(QStringLiteral("Duration: ")), QString());
        QCOMPARE(w->MaxPosition, 0.0);
        QTest::qWait(300);
        w->EQTimer_Action();
        const double at = C().MediaPlayer->Position();
        QVERIFY(at < 3.0);
        QCOMPARE(C().PlayLeftLabel->text(), QStringLiteral("00:00:00"));
        QVERIFY2(C().PlaySlider->Maximum <= qRound(at) + 1, qPrintable(QString::number(C().PlaySlider->Maximum)));
        w->PlayEndBtn_Action();
        QVERIFY(C().MediaPlayer->Position() < 3.0);
        QCOMPARE(Value(QStringLiteral("Duration: ")), QString());
    }

    // A video file with no picture track: nothing to show, 0 by 0.
    void videoWithoutPicture()
    {
        w->ScaleCheck = true;
        Video("soundonly.mp4", "MPEG-4");
        QVERIFY(C().MediaPlayer->HasMovie());
        QCOMPARE(Value(QStringLiteral("Pixels: ")), QStringLiteral("0 x 0"));
        QCOMPARE(C().MediaPlayer->size(), QSize(0, 16));
    }

    // A kind the lists send here whose decoder is missing says so.
    void missingDecoderIsReported()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        GstElementFactory* decoder = gst_element_factory_find("theoradec");
        QVERIFY(decoder);
        const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(decoder));
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), GST_RANK_NONE);
        C().ViewTabs->SetValue(1);
        w->PlayVideoFile(F("small.ogv"), QStringLiteral("Ogg"), false);
        const bool opened = Opened();
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), rank);
        gst_object_unref(decoder);
        QVERIFY(opened);
        QVERIFY(!C().MediaPlayer->HasMovie());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("Varolune cannot play this file."));
    }
};

VARO_TEST_MAIN(TestVarolunePlayer)
#include "test_varolune_player.moc"
