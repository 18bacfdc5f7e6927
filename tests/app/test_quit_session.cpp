// The desktop session manager's requests, through the toolkit's own link
// to a session manager of the test's (tests/testutils/sessionmanager): only
// the session's end asks the windows with unsaved work, a checkpoint closes
// nothing, and the session manager going away ends nothing, even from
// inside its request to save.
#include "app/closeowner.h"
#include "app/quitcommand.h"
#include "platform/sessionlink.h"
#include "testutils/privatexserver.h"
#include "testutils/testmain.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSessionManager>
#include <QStringList>
#include <QWidget>

#include <array>
#include <utility>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test's session manager, a process of its own that the test talks to
// a line at a time.
class SessionManager {
public:
    bool Start()
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(TEST_SESSION_MANAGER, TEST_SESSION_MANAGER, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        const QString address = Next(10000);
        if (!address.startsWith("SESSION_MANAGER="))
            return false;
        qputenv("SESSION_MANAGER", address.mid(16).toLocal8Bit());
        return true;
    }
    ~SessionManager()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Waits until the session manager's process has ended, without the
    // program's loop running meanwhile.
    void WaitGone()
    {
        if (m_pid > 0)
            ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }
    void Tell(const char* word)
    {
        const QByteArray line = QByteArray(word) + '\n';
        [[maybe_unused]] const ssize_t n = ::write(m_in, line.constData(), size_t(line.size()));
    }
    // Every line said so far, without waiting.
    QStringList Said()
    {
        while (!Next(0).isNull()) {
        }
        return m_said;
    }

private:
    QString Next(int ms)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QString line = QString::fromLocal8Bit(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                m_said << line;
                return line;
            }
            pollfd fd{m_out, POLLIN, 0};
            if (::poll(&fd, 1, ms) <= 0)
                return QString();
            char bytes[256];
            const ssize_t n = ::read(m_out, bytes, sizeof bytes);
            if (n <= 0)
                return QString();
            m_buffer.append(bytes, n);
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_buffer;
    QStringList m_said;
};

SessionManager* g_manager = nullptr;
bool g_managerStarted = false;

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}
} // namespace

// The session manager goes while the program is inside its request to save
// at the session's end: while the program waits for its leave to ask the
// user, or while the question is up. Run in a process of its own, with a
// session manager of its own, as it goes once per process.
class TestSessionManagerGoes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(g_manager->Said().contains("registered"), 20000);
        VaroGlobals::AnswerSessionEnd();
    }

    // Two windows with unsaved work. The request ends, and the program goes
    // on as if it had no session manager: no window is asked for an end
    // that no longer comes. A question already up is answered by the user
    // ("Don't Save" here), and that answer stands for its own window; an
    // answer given before the program heard of the going sends to a link
    // that is gone, which ends nothing either.
    void insideTheRequest_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("leave to ask awaited") << "leave";
        QTest::newRow("question up") << "question";
        QTest::newRow("answered before the going is heard") << "answer";
    }
    void insideTheRequest()
    {
        QFETCH(QString, moment);
        QTest::ignoreMessage(QtWarningMsg, "The session manager has gone; Varolune goes on without it.");
        // Called once CommitSessionData (connected first) has returned.
        int answered = 0;
        const QMetaObject::Connection counted = QObject::connect(
            qApp, &QGuiApplication::commitDataRequest, qApp, [&answered](QSessionManager&) { ++answered; },
            Qt::DirectConnection);
        const auto disconnect = qScopeGuard([&counted] { QObject::disconnect(counted); });

        std::array<QWidget, 2> windows;
        std::array<int, 2> asked{};
        std::array<bool, 2> gone{};
        std::array<CloseOwner*, 2> owners{};
        for (size_t i = 0; i < windows.size(); ++i) {
            windows[i].show();
            owners[i] = new CloseOwner(
                &windows[i],
                {[&gone, i] { return !gone[i]; }, [] { return false; }, [] { return false; }, [] {},
                 [&asked, i, moment] {
                     ++asked[i];
                     if (asked[0] + asked[1] == 1 && moment != "leave") {
                         // The session manager goes while the user reads the question.
                         g_manager->Tell("vanish");
                         if (moment == "question")
                             QTest::qWaitFor([] { return !Platform::SessionShuttingDown(); }, 20000);
                         else
                             g_manager->WaitGone();
                     }
                     return CloseOwner::Answer::DontSave;
                 },
                 [](std::function<void(bool)> done) { done(false); },
                 [&windows, &gone, i] {
                     gone[i] = true;
                     windows[i].hide();
                 }});
        }
        if (moment == "leave")
            g_manager->Tell("vanish-at-interact");
        g_manager->Tell("shutdown");
        QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!Platform::SessionShuttingDown(), 20000);
        QVERIFY(g_manager->Said().contains("interact"));
        QCOMPARE(asked[0], moment == "leave" ? 0 : 1);
        QCOMPARE(owners[0]->CloseState() == CloseOwner::State::Closed, moment != "leave");
        QCOMPARE(windows[0].isVisible(), moment == "leave");
        // Until the program hears of the going, the session's end goes on.
        if (moment == "answer")
            return;
        QCOMPARE(asked[1], 0);
        QCOMPARE(owners[1]->CloseState(), CloseOwner::State::Open);
        QVERIFY(windows[1].isVisible());
        QVERIFY(owners[1]->Modified());
    }
};

class TestQuitSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!g_managerStarted)
            QSKIP("no X server or session manager could be started here");
        QTRY_VERIFY_WITH_TIMEOUT(g_manager->Said().contains("registered"), 20000);
        VaroGlobals::AnswerSessionEnd();
    }

    // A window with unsaved work, answered "Don't Save" if asked. A
    // checkpoint asks nothing and closes nothing; the session's end asks
    // and closes it.
    void onlyTheSessionsEndAsks_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("ends");
        QTest::newRow("checkpoint") << "checkpoint" << false;
        QTest::newRow("shutdown") << "shutdown" << true;
        QTest::newRow("checkpoint after a shutdown") << "checkpoint" << false;
    }
    void onlyTheSessionsEndAsks()
    {
        QFETCH(QString, request);
        QFETCH(bool, ends);
        QWidget window;
        window.show();
        int asked = 0;
        bool gone = false;
        auto* owner = new CloseOwner(
            &window, {[&gone] { return !gone; }, [] { return false; }, [] { return false; }, [] {},
                      [&asked] {
                          ++asked;
                          return CloseOwner::Answer::DontSave;
                      },
                      [](std::function<void(bool)> done) { done(false); },
                      [&window, &gone] {
                          gone = true;
                          window.hide();
                      }});
        const int answered = int(g_manager->Said().count("done 1"));
        g_manager->Tell(qPrintable(request));
        QTRY_COMPARE_WITH_TIMEOUT(int(g_manager->Said().count("done 1")), answered + 1, 20000);
        QCOMPARE(asked, ends ? 1 : 0);
        QCOMPARE(owner->CloseState() == CloseOwner::State::Closed, ends);
        QCOMPARE(window.isVisible(), !ends);
    }

    // The session manager goes inside its request to save (see
    // TestSessionManagerGoes), in a process of its own; a wait for an answer
    // that never comes would hold it for good.
    void sessionManagerGoingInsideItsRequest_data()
    {
        QTest::addColumn<QString>("row");
        for (const char* row : {"leave to ask awaited", "question up", "answered before the going is heard"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void sessionManagerGoingInsideItsRequest()
    {
        QFETCH(QString, row);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {"--gone", "insideTheRequest:" + row});
        const bool ended = program.waitForFinished(90000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        QVERIFY2(ended, "the program stayed inside the session manager's request");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Last: the session manager ends (it crashed). The program goes on as
    // if it had none, and its link to it stays quiet.
    void sessionManagerGoingIsNoEnd()
    {
        QTest::ignoreMessage(QtWarningMsg, "The session manager has gone; Varolune goes on without it.");
        g_manager->Tell("vanish");
        QTest::qWait(1500);
        const double before = ProcessCpuSeconds();
        QTest::qWait(1000);
        QVERIFY2(ProcessCpuSeconds() - before < 0.5, "the broken link keeps waking the program");
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

int main(int argc, char* argv[])
{
    // One row of TestSessionManagerGoes, in the test's sandbox and on its X
    // server, with a session manager of its own.
    if (argc > 2 && qstrcmp(argv[1], "--gone") == 0) {
        SessionManager manager;
        g_manager = &manager;
        if (!manager.Start())
            return 2;
        Platform::OutliveSessionManager();
        int programArgc = 1;
        QApplication app(programArgc, argv);
        TestSessionManagerGoes tc;
        char* args[] = {argv[0], argv[2]};
        return QTest::qExec(&tc, 2, args);
    }
    QScopedPointer<QTemporaryDir> sandbox(TestUtils::PrepareSandbox());
    // The session manager answers the toolkit's link as the application
    // object opens it.
    SessionManager manager;
    g_manager = &manager;
    g_managerStarted = manager.Start() && TestUtils::StartPrivateXServer();
    if (!g_managerStarted)
        qunsetenv("SESSION_MANAGER");
    Platform::OutliveSessionManager();
    QApplication app(argc, argv);
    TestQuitSession tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_quit_session.moc"
