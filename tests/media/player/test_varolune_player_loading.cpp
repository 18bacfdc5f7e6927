// The main window's player loading audio and video: off the window's
// thread, the newest file winning, with their rows and layout; files that
// are no movie, lack their decoder or fail after one that played, and the
// window closed while an open runs.
#include "playerwindowtest.h"

#include "playerfixtures.h"

#include "app/varoglobals.h"
#include "favourites/qfdatacaster.h"
#include "mainwindow/controllayout.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/view/fileprops.h"
#include "testutils/alertrecorder.h"

#include <QElapsedTimer>
#include <QLabel>
#include <gst/gst.h>

class TestVarolunePlayerLoading : public PlayerWindowTest {
    Q_OBJECT

private Q_SLOTS:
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
        QTRY_COMPARE_WITH_TIMEOUT(Labels(), labels, 60000);  // tag rows come from the file's medium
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
        // The opened file's rows come from its medium, a moment after the open.
        QTRY_VERIFY_WITH_TIMEOUT(Labels().contains(QStringLiteral("Duration: ")), 60000);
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
        // The size and date rows are gathered on the file's medium and may come late.
        QTRY_COMPARE_WITH_TIMEOUT(Labels(), (QStringList{"File Name: ", "Type: ", "Duration: ", "Pixels: ", "Size: ", "Created: ", "Modified: "}), 60000);
        QCOMPARE(Value(QStringLiteral("Type: ")), QStringLiteral("Ogg video"));
        QCOMPARE(Value(QStringLiteral("Pixels: ")), pixels);
        QVERIFY(!w->IsEQReady);  // no sound track
        // The frame is painted into the player above its 16-pixel strip.
        QTRY_VERIFY(!C().MediaPlayer->GetMovie()->Frame().isNull());
        const QImage shown = C().MediaPlayer->grab().toImage();
        QVERIFY(shown.pixelColor(player.width() / 16, 4) != QColor(Qt::black));
        QCOMPARE(shown.pixelColor(4, player.height() - 4), QColor(Qt::black));
    }

    // A phone's movie, filmed upright and stored on its side with the turn
    // in its track: its Pixels row, its player and its picture are upright
    // (the bars' first colour, grey, runs along the top).
    void turnedMovieIsShownUpright()
    {
        if (!PlayerFixtures::WriteTurnedMp4(F("phone.mp4"), 160, 96, 10, 90))
            QSKIP("encoder missing");
        w->ScaleCheck = false;
        Video("phone.mp4", "MPEG-4");
        QCOMPARE(Value(QStringLiteral("Pixels: ")), QStringLiteral("96 x 160"));
        QCOMPARE(C().MediaPlayer->size(), QSize(96, 160 + 16));
        QTRY_VERIFY(!C().MediaPlayer->GetMovie()->Frame().isNull());
        const QImage shown = C().MediaPlayer->grab().toImage();
        const QColor top = shown.pixelColor(48, 4), bottom = shown.pixelColor(48, 150);
        QVERIFY2(qAbs(top.red() - top.blue()) < 40 && top.red() > 150, qPrintable(top.name()));
        QVERIFY2(top != bottom, qPrintable(bottom.name()));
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
        // The length is asked on the file's medium: it may come after the open.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(w->MaxPosition - 2.0) < 0.1, 60000);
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

VARO_TEST_MAIN(TestVarolunePlayerLoading)
#include "test_varolune_player_loading.moc"
