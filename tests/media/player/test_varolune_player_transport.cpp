// The main window's player bar: the position query, the transport buttons,
// the timer up to the end (and the slideshow waiting for it), lengths
// learnt late or still being counted, the level display, the sound options
// and the stored volume from the first moment.
#include "playerwindowtest.h"

#include "app/varoglobals.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/player/equalizercanvas.h"
#include "media/player/levelbands.h"
#include "playerfixtures.h"
#include "settings/prefswin.h"
#include "testutils/alertrecorder.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>

class TestVarolunePlayerTransport : public PlayerWindowTest {
    Q_OBJECT

    static int MaxLevel(const QByteArray& levels)
    {
        int m = 0;
        for (char c : levels)
            m = qMax(m, int(quint8(c)));
        return m;
    }

private Q_SLOTS:
    // A song whose length header counts 0.82 of its frames: the row and
    // the slider follow the frames' length once counted, and the song plays
    // past where the header ends.
    void songPlaysToItsRealEnd()
    {
        if (!PlayerFixtures::WriteMisheadedVbrMp3(F("misheaded.mp3"), 1.0, 5.0, 0.82))
            QSKIP("encoder missing");
        Audio("misheaded.mp3", "MP3");
        QTRY_COMPARE_WITH_TIMEOUT(Value(QStringLiteral("Duration: ")), QStringLiteral("00:00:06"), 20000);
        QTRY_COMPARE(C().PlaySlider->Maximum, 6);
        C().MediaPlayer->SetPosition(4.5);
        QTRY_VERIFY_WITH_TIMEOUT(!w->IsMoviePlaying || w->GetPlayerPosition() > 5.3, 10000);
        QVERIFY2(w->IsMoviePlaying, "stopped where the header says the song ends");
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

    // A length header's word while the frames are still counted: the sound
    // plays on past it (the timer stops only at the stream's end), and so
    // the slideshow waits on past it too.
    void slideshowWaitsPastAHeadersEndWhileCounting()
    {
        if (!PlayerFixtures::WriteVbrMp3(F("counted.mp3"), 0.5, 8.0))
            QSKIP("encoder missing");
        {
            QFile file(F("counted.mp3"));
            QVERIFY(file.resize(file.size() + (qint64(64) << 30)));  // sparse: minutes to count, no disk used
        }
        const auto cleanup = qScopeGuard([this] { QFile::remove(F("counted.mp3")); });
        TestUtils::AlertRecorder alerts;
        Audio("counted.mp3", "MP3");
        Movie* movie = C().MediaPlayer->GetMovie();
        QVERIFY(movie && !movie->DurationFinal());
        // What the window takes from a header that says one second.
        Q_EMIT movie->DurationChanged(1.0);
        QCOMPARE(w->MaxPosition, 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(C().MediaPlayer->Position() > 1.6, 10000);
        w->EQTimer_Action();
        QVERIFY(w->IsMoviePlaying);
        w->SShowTimer_Action();
        QVERIFY2(alerts.alerts.isEmpty(), "stepped on while the sound plays");
        QVERIFY(!movie->DurationFinal());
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
};

VARO_TEST_MAIN(TestVarolunePlayerTransport)
#include "test_varolune_player_transport.moc"
