// The main window's player with its file on a share that stops answering:
// Track Start, the slider and play/pause return at once, the player says
// after a second, where the user sees it, that it waits for the share and
// goes on once it answers;
// a song whose first read never returns is named in an alert within the
// opening's wait, its tag rows read off the window's thread; a length asked
// of a share that stopped answering holds neither the window nor its close.
#include "guistall.h"

#include "testutils/alertrecorder.h"
#include "testutils/filebytes.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/player/movieplayer.h"
#include "platform/quit.h"
#include "playerfixtures.h"

#include <QScopeGuard>

class TestVarolunePlayerShare : public QObject {
    Q_OBJECT

    // Reads past this many bytes are held while the share is silent.
    static constexpr qint64 kAnswered = 64 * 1024;

    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;
    std::unique_ptr<Varolune> w;

    QString F(const QString& name) const { return dir.filePath(name); }
    const MainControls& C() const { return w->Controls(); }

    bool Load(const QString& path, bool video)
    {
        C().ViewTabs->SetValue(1);
        if (video)
            w->PlayVideoFile(path, QStringLiteral("Ogg"), false);
        else
            w->PlayAudioFile(path, QStringLiteral("MP3"));
        QElapsedTimer t;
        t.start();
        while (C().MediaPlayer->IsOpening() && t.elapsed() < 30000)
            QTest::qWait(5);
        return C().MediaPlayer->HasMovie();
    }
    static QString Waiting(const QString& name)
    {
        return QStringLiteral("Waiting for the disk or network share of \u201c%1\u201d\u2026").arg(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Movie::SetFakeSinks(true);
        haveMp3 = PlayerFixtures::WriteMp3(F(QStringLiteral("song.mp3")), 30.0, true);
        // Snow: its reads go on as it plays.
        haveVideo = PlayerFixtures::Encode("videotestsrc num-buffers=250 pattern=snow ! "
                                           "video/x-raw,width=160,height=120,framerate=25/1 ! theoraenc ! "
                                           "oggmux ! filesink name=out",
                                           F(QStringLiteral("snow.ogv")));
    }
    void init()
    {
        w = std::make_unique<Varolune>();
        w->show();
    }
    void cleanup()
    {
        w.reset();
        Platform::ResetQuitRequest();
    }

    void seekOnASilentShare_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("slider");
        QTest::newRow("song, slider") << QStringLiteral("song.mp3") << true;
        QTest::newRow("song, Track Start") << QStringLiteral("song.mp3") << false;
        QTest::newRow("movie, slider") << QStringLiteral("snow.ogv") << true;
        QTest::newRow("movie, Track Start") << QStringLiteral("snow.ogv") << false;
    }

    // The share stops answering while its file plays: a seek, and a pause
    // after it, return at once; the player says it waits for the share, and
    // once the share answers it stands paused where it was asked to go.
    void seekOnASilentShare()
    {
        QFETCH(QString, name);
        QFETCH(bool, slider);
        const bool video = name.endsWith(QLatin1String(".ogv"));
        if (video ? !haveVideo : !haveMp3)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(kAnswered);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F(name), share.Source() + QLatin1Char('/') + name));
        share.Release();
        TestUtils::AlertRecorder alerts;
        QVERIFY(Load(share.Mounted() + QLatin1Char('/') + name, video));
        QTRY_VERIFY_WITH_TIMEOUT(C().MediaPlayer->Position() > 0.5, 10000);
        // Its next read is held, and with it the playing.
        share.Stall();
        double last = -1;
        QElapsedTimer still;
        still.start();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     if (const double p = w->GetPlayerPosition(); p != last) {
                                         last = p;
                                         still.restart();
                                     }
                                     return still.elapsed() > 1000;
                                 }()),
                                 30000);
        TestUtils::ShareWatchdog watchdog(share, 12000);
        const auto letGo = qScopeGuard([&] { share.Release(); });
        const double target = slider ? 2.0 : 0.0;
        if (slider) {
            C().PlaySlider->value = 2;
            w->PlaySlider_MouseUp(0, 0);
        } else {
            w->PlayBeginBtn_Action();
        }
        w->PlayControlBtn_Action();
        QVERIFY2(!watchdog.Fired(), "the window waited for the share");
        QVERIFY(!w->IsMoviePlaying);
        QCOMPARE(w->GetPlayerPosition(), target);
        QTRY_COMPARE_WITH_TIMEOUT(C().MediaPlayer->Notice(), Waiting(name), 5000);
        // Where the user sees it: a song's page shows no picture to write it over.
        QVERIFY2(C().MediaPlayer->NoticeShown(), "the notice is out of sight");
        QVERIFY2(!watchdog.Fired(), "the window waited for the share");
        share.Release();
        QTRY_VERIFY_WITH_TIMEOUT(C().MediaPlayer->Notice().isEmpty(), 15000);
        QVERIFY(!C().MediaPlayer->NoticeShown());
        QVERIFY(C().MediaPlayer->GetMovie()->WaitSettled(15000));
        QVERIFY(qAbs(w->GetPlayerPosition() - target) < 0.1);
        QVERIFY(!w->IsMoviePlaying);
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).explanation));
    }

    void lengthAskedOfASilentShareHoldsNothing_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("the share answers again") << true;
        QTest::newRow("the window closes meanwhile") << false;
    }

    // A FLAC song whose header leaves its length out (as an encoder writing
    // to a stream does), on a share that then stops answering even stat:
    // its length is asked of the pipeline at every tick of the window while
    // it is not known, and that question goes up to the file's source,
    // which looks at the file again. The window goes on, showing where the
    // song stands; once the share answers the song plays on and its length
    // is shown, and a window closed meanwhile goes without waiting for it.
    void lengthAskedOfASilentShareHoldsNothing()
    {
        QFETCH(bool, answers);
        QByteArray flac;
        if (!PlayerFixtures::Encode("audiotestsrc num-buffers=100 ! flacenc ! filesink name=out",
                                    F(QStringLiteral("unmeasured.flac")))
            || (flac = TestUtils::ReadAll(F(QStringLiteral("unmeasured.flac")))).size() < 26
            || !flac.startsWith("fLaC"))
            QSKIP("encoder missing");
        // The stream's total of samples (the last 36 bits of the sample
        // format's 64) is left unknown.
        flac[21] = char(flac[21] & 0xf0);
        for (int i = 22; i < 26; ++i)
            flac[i] = 0;
        TestUtils::StalledShare share(-1);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(TestUtils::WriteAll(share.Source() + QStringLiteral("/unmeasured.flac"), flac));
        QVERIFY(Load(share.Mounted() + QStringLiteral("/unmeasured.flac"), false));
        QCOMPARE(C().MediaPlayer->GetMovie()->Duration(), 0.0);
        C().MediaPlayer->Play();
        QTRY_VERIFY_WITH_TIMEOUT(w->GetPlayerPosition() > 1, 10000);
        C().MediaPlayer->Stop();
        QVERIFY(C().MediaPlayer->GetMovie()->WaitSettled(15000));
        const double at = w->GetPlayerPosition();
        share.StallEverything();
        TestUtils::ShareWatchdog watchdog(share, 10000);
        const auto letGo = qScopeGuard([&] { share.Release(); });
        GuiStallProbe probe(GuiStallProbe::Count::GapsAndBlocked);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(qAbs(w->GetPlayerPosition() - at) < 0.05);
            QTest::qWait(50);
        }
        if (answers) {
            // It plays on, and the length the stream tells as it plays is shown.
            share.Release();
            C().MediaPlayer->Play();
            QTRY_VERIFY_WITH_TIMEOUT(C().MediaPlayer->GetMovie()->Duration() > 0, 15000);
            const double length = C().MediaPlayer->GetMovie()->Duration();
            QVERIFY2(qAbs(length - 100 * 1024 / 44100.0) < 0.2, qPrintable(QString::number(length)));
            QCOMPARE(w->MaxPosition, length);
        } else {
            w.reset();
        }
        const qint64 blocked = probe.MaxBlockedMs();
        qInfo("gui_max_stall_ms %lld (blocked %lld ms)", probe.Stop(), blocked);
        QVERIFY2(!watchdog.Fired(), "the window waited for the share");
        QVERIFY2(blocked < 300, qPrintable(QStringLiteral("the window was held %1 ms").arg(blocked)));
    }

    // A song whose first read never returns: the opening gives up within
    // its wait and the alert names the song; its tag rows, which would read
    // it, wait on its share's own queue.
    void songThatNeverAnswersIsNamed()
    {
        if (!haveMp3)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F(QStringLiteral("song.mp3")), share.Source() + QStringLiteral("/far.mp3")));
        Movie::SetPrerollMsForTest(1500);
        TestUtils::AlertRecorder alerts;
        TestUtils::ShareWatchdog watchdog(share, 25000);
        const auto letGo = qScopeGuard([&] {
            Movie::SetPrerollMsForTest(0);
            share.Release();
        });
        C().ViewTabs->SetValue(1);
        w->PlayAudioFile(share.Mounted() + QStringLiteral("/far.mp3"), QStringLiteral("MP3"));
        QTRY_VERIFY_WITH_TIMEOUT(!alerts.alerts.isEmpty(), 15000);
        QVERIFY2(!watchdog.Fired(), "the alert waited for the share");
        QCOMPARE(alerts.alerts.size(), 1);
        QVERIFY2(alerts.alerts[0].explanation.startsWith(QStringLiteral("\u201cfar.mp3\u201d does not answer.")),
                 qPrintable(alerts.alerts[0].explanation));
        QVERIFY(!C().MediaPlayer->HasMovie());
    }
};

VARO_TEST_MAIN(TestVarolunePlayerShare)
#include "test_varolune_player_share.moc"
