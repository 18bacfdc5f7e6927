// Two ends of the program meeting: Quit, the session's end, SIGTERM and the
// display going, each arriving while another is under way (waiting for a
// favourites save). The program runs whole, from its claim of the folder to
// its `_exit`, in a process of its own on a private X server; this test
// runs it (with "--run"), holds its save, and brings both ends.
#include "app/favesfilesaver.h"
#include "app/quitcommand.h"
#include "app/singleinstance.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "programrun.h"
#include "testutils/filebytes.h"
#include "testutils/privatexserver.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace VaroGlobals;

namespace {
constexpr int kWaitMs = 60000;

bool Exists(const QString& dir, const char* name) { return QFileInfo::exists(dir + "/" + name); }

void Touch(const QString& dir, const char* name)
{
    QFile file(dir + "/" + name);
    file.open(QIODevice::WriteOnly);
}

// Whether a signal sent to the whole process waits to be taken.
bool SignalPending(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("ShdPnd:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) != 0;
    }
    return false;
}

// The run of the program that the test ends: a category is added, and its
// save is held on the save thread until the test lets it go. The ends that
// come from inside (Quit, the session manager's end) are asked for by a file.
[[noreturn]] void Run(int argc, char* argv[], const QString& dir)
{
    RunProgram(argc, argv, [dir](VaroApp& app) {
        FavesFileSaver::Instance().SetBeforeWrite([dir] {
            Touch(dir, "held");
            for (int i = 0; i < 6000 && !Exists(dir, "release"); ++i)
                QThread::msleep(10);
        });
        FavesDoc::Change change(favesxml);
        change.AppendCategory("Added");
        FavesSaving::Commit(change, FavesSaving::Subject::Category);
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [dir, &app] {
            if (QFile::remove(dir + "/quit"))
                QuitCommand();
            if (QFile::remove(dir + "/busy")) {
                // The loop cannot hear a signal for a while, as on a busy
                // machine: the signals that come meanwhile wait for it.
                Touch(dir, "busied");
                for (int i = 0; i < 6000 && !Exists(dir, "unbusy"); ++i)
                    QThread::msleep(10);
            }
            if (QFile::remove(dir + "/session")) {
                // What the session manager's "die" does through the toolkit.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(&app, &quit);
            }
        });
        poll->start(20);
    });
}
} // namespace

class TestQuitEnds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endMeetsEnd_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("loopBusy");
        const QStringList ends{"Quit", "session end", "SIGTERM", "display going"};
        for (const QString& first : ends) {
            for (const QString& second : ends) {
                if (first == "display going" && second == first)
                    continue;
                QTest::newRow(qPrintable(second + " during " + first)) << first << second << false;
            }
        }
        // A user's second Ctrl+C, or a session's second SIGTERM, before the
        // loop has heard the first.
        QTest::newRow("SIGTERM before SIGTERM is heard") << "SIGTERM" << "SIGTERM" << true;
        QTest::newRow("SIGINT before SIGINT is heard") << "SIGINT" << "SIGINT" << true;
    }
    void endMeetsEnd()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, loopBusy);
        static int round = 0;
        const QString configHome = TestUtils::SandboxHome() + "/ends-" + QString::number(++round);
        const QString dir = configHome + "/control";
        const QString folder = configHome + "/Varolune";
        QVERIFY(QDir().mkpath(dir) && QDir().mkpath(folder));
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray display = qgetenv("DISPLAY");
        const auto restore = qScopeGuard([&] {
            Touch(dir, "release");
            TestUtils::EndPrivateXServer();
            qputenv("QT_QPA_PLATFORM", platform);
            qputenv("DISPLAY", display);
        });
        if (!TestUtils::StartPrivateXServer())
            QSKIP("no X server could be started");

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", configHome);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {"--run", dir});
        QTRY_VERIFY_WITH_TIMEOUT(Exists(dir, "held"), kWaitMs);

        const auto bring = [&](const QString& end) {
            if (end == "Quit")
                Touch(dir, "quit");
            else if (end == "session end")
                Touch(dir, "session");
            else if (end.startsWith("SIG") && program.processId() > 0)
                ::kill(pid_t(program.processId()), end == "SIGINT" ? SIGINT : SIGTERM);
            else
                TestUtils::EndPrivateXServer();
        };
        if (loopBusy) {
            Touch(dir, "busy");
            QTRY_VERIFY_WITH_TIMEOUT(Exists(dir, "busied"), kWaitMs);
            bring(first);
            // Two signals pending at once are one: the second is sent
            // once the first has been taken.
            QTRY_VERIFY_WITH_TIMEOUT(!SignalPending(program.processId()), kWaitMs);
            bring(second);
            QTRY_VERIFY_WITH_TIMEOUT(!SignalPending(program.processId()), kWaitMs);
            Touch(dir, "unbusy");
        } else {
            bring(first);
            // The first end is under way (its wait for the save) when the
            // second comes; on a slow machine it may come a little earlier.
            QTest::qWait(700);
            bring(second);
        }
        QTest::qWait(500);
        Touch(dir, "release");

        QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, kWaitMs);
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, "the program crashed");
        const bool displayWent = first == "display going" || second == "display going";
        QCOMPARE(program.exitCode(), displayWent ? 1 : 0);
        QVERIFY2(TestUtils::ReadAll(folder + "/" + FavesFileName).contains("<cat name=\"Added\""),
                 "the category's save was lost");
        QVERIFY2(!QFileInfo::exists(SingleInstance(folder).LockFileName()), "the lock file was left behind");
    }
};

int main(int argc, char* argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--run") == 0) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        int programArgc = 1;
        Run(programArgc, argv, dir);
    }
    QScopedPointer<QTemporaryDir> sandbox(TestUtils::PrepareSandbox());
    QApplication app(argc, argv);
    TestQuitEnds tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_quit_ends.moc"
