// A media system whose set-up never ends: a plug-in on GST_PLUGIN_PATH whose
// initialisation never returns, in a fresh home (so the registry is built).
// Start-up goes on at its patience, and every later open is a reported
// failure, not a wait.
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include "app/varoapp.h"
#include "mainwindow/varolune.h"
#include "mainwindow/controllayout.h"
#include "media/player/movie.h"
#include "media/player/movieplayer.h"
#include "platform/mediacomponents.h"
#include "platform/openwithapp.h"
#include "playerfixtures.h"

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <future>
#include <thread>

class TestMediaSetUp : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Children of this process that are GStreamer's plug-in scanner, by id.
    static QStringList Scanners()
    {
        QStringList found;
        const QString self = QString::number(QCoreApplication::applicationPid());
        const QDir processes(QStringLiteral("/proc"));
        for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(processes.filePath(pid + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QString line = QString::fromUtf8(stat.readAll());
            const QStringList rest = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
            // A scanner ended but not yet reaped by GStreamer is a zombie: gone.
            if (line.contains(QLatin1String("(gst-plugin-scan")) && rest.size() > 1 && rest.at(1) == self
                && rest.at(0) != QLatin1String("Z"))
                found << pid;
        }
        return found;
    }

    // Processes that carry `mark` in their environment, by id.
    static QList<qint64> Marked(const QByteArray& mark)
    {
        QList<qint64> found;
        const QByteArray entry = "VAROLUNE_TEST_MARK=" + mark;
        const QDir processes(QStringLiteral("/proc"));
        for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile environ(processes.filePath(pid + QStringLiteral("/environ")));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
                found << pid.toLongLong();
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("GST_PLUGIN_PATH", HANGING_PLUGIN_DIR);
        qputenv("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
        qputenv("GST_REGISTRY_UPDATE", "yes");
        App()->setQuitOnLastWindowClosed(false);
        Movie::SetFakeSinks(true);
        QVERIFY(PlayerFixtures::WriteWav(dir.filePath(QStringLiteral("tone.wav")), 1.0));
    }

    void setUpThatNeverEnds()
    {
        Platform::SetMediaCheckPatience(1500);
        Platform::StartMediaSetUp();  // as the program's main does
        TestUtils::AlertRecorder alerts;
        App()->Event_Open();
        Varolune* window = App()->MainWindow();
        QVERIFY(window);
        QVERIFY(!QApplication::activeModalWidget());

        // A file clicked in the window: the player says it cannot play it.
        const QString tone = dir.filePath(QStringLiteral("tone.wav"));
        window->PlayAudioFile(tone, QStringLiteral("WAV"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->Controls().MediaPlayer->IsOpening(), 10000);
        QVERIFY(!window->Controls().MediaPlayer->HasMovie());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("Varolune cannot play this file."));

        // Every later open too, at once; one that waited is left behind.
        auto open = std::async(std::launch::async, [tone] { return Movie::Open(Movie::Request{tone}).failure; });
        QVERIFY(open.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QCOMPARE(open.get(), Movie::Failure::NoMediaSystem);
    }

    // While the set-up still runs, GStreamer's scanner is started through
    // the guard; a program opened from here meanwhile knows nothing of it.
    void programsStartedMeanwhileGetTheStartingEnvironment()
    {
        if (qgetenv("GST_PLUGIN_SCANNER_1_0").isEmpty())
            QSKIP("no scanner guard beside the program");
        const QString dumper = dir.filePath(QStringLiteral("envdump"));
        QFile script(dumper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nenv > \"$0.env.tmp\"\nmv \"$0.env.tmp\" \"$0.env\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        QVERIFY(Platform::OpenWithApp(dumper, dir.filePath(QStringLiteral("tone.wav"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dumper + QStringLiteral(".env")), 10000);
        QFile dumped(dumper + QStringLiteral(".env"));
        QVERIFY(dumped.open(QIODevice::ReadOnly));
        for (const QByteArray& line : dumped.readAll().split('\n'))
            QVERIFY2(!line.startsWith("GST_PLUGIN_SCANNER_1_0=") && !line.startsWith("VAROLUNE_PLUGIN_SCANNER=")
                         && !line.startsWith("VAROLUNE_SCANNER_PARENT="),
                     line.constData());
    }

    // The plug-in scanner that the hanging plug-in holds would outlive the
    // program: it is ended with it.
    void scannerEndsWithTheProgram()
    {
        const QStringList held = Scanners();
        if (held.isEmpty())
            QSKIP("GStreamer scans its plug-ins in this process here");
        Platform::EndMediaSetUp();
        // GStreamer may start another for the plug-ins after the hanging one.
        const auto gone = [&held] {
            const QStringList now = Scanners();
            return std::none_of(held.begin(), held.end(), [&now](const QString& pid) { return now.contains(pid); });
        };
        QTRY_VERIFY(gone());
    }

    // A program that gave up on its set-up and quit leaves no scanner behind,
    // not even the one GStreamer starts after the program ended the first;
    // one that returns from main meanwhile ends there, and its finalisers
    // never run beside the set-up.
    void noScannerOutlivesAProgramThatGaveUp_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::newRow("ends as the program does") << QString() << 0;
        QTest::newRow("returns from main") << QStringLiteral("return") << 5;
    }

    void noScannerOutlivesAProgramThatGaveUp()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        const QByteArray mark = QByteArray::number(QCoreApplication::applicationPid()) + "-quit";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VAROLUNE_TEST_MARK"), QString::fromLatin1(mark));
        env.insert(QStringLiteral("GST_REGISTRY"), dir.filePath(how + QStringLiteral("-registry.bin")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MEDIA_SETUP_QUIT), how.isEmpty() ? QStringList() : QStringList{how});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        // Nothing of the process is taken down beside the set-up's thread.
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const auto leftBehind = [&mark] { return Marked(mark); };
        QTRY_VERIFY_WITH_TIMEOUT(leftBehind().isEmpty(), 3000);
    }

    void cleanupTestCase()
    {
        // What a failed run above left behind is ours to end.
        const QByteArray mark = QByteArray::number(QCoreApplication::applicationPid()) + "-quit";
        for (qint64 pid : Marked(mark))
            kill(pid_t(pid), SIGKILL);
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestMediaSetUp)
#include "test_mediasetup.moc"
