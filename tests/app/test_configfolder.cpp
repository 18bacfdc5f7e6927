// The program's claim on its configuration folder at the ends of a run and
// while it runs: the lock file goes at every end, and the claim follows the
// folder at the path the program writes to, so two programs never write the
// same files.
#include "app/favesfilesaver.h"
#include "app/singleinstance.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "testutils/alertrecorder.h"
#include "testutils/filebytes.h"
#include "testutils/privatexserver.h"
#include "testutils/testmain.h"
#include "realprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include <csignal>

using namespace VaroGlobals;
using TestUtils::ReadAll;
using TestUtils::Runs;

namespace {
// Bounds only a fault reaches: a start and an end of the whole program may
// take a minute on a machine busy with builds short of memory.
constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

// One favourites change, saved as the program saves it.
void AddCategory(const QString& name)
{
    FavesDoc::Change change(favesxml);
    change.AppendCategory(name);
    FavesSaving::Commit(change, FavesSaving::Subject::Category);
}

bool SavesHeard()
{
    return FavesFileSaver::Instance().Finish(20000) && QTest::qWaitFor([] { return FavesFileSaver::Instance().Settled(); }, 20000);
}
} // namespace

class TestConfigFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
    }

    // A program ended by a signal leaves no lock file behind, so a start on
    // another computer sharing the folder runs (here a start under another
    // host name, where the machine lets the test give it one).
    void noLockLeftAfterTheEnd_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void noLockLeftAfterTheEnd()
    {
        QFETCH(int, signal);
        const QString configHome = TestUtils::SandboxHome() + "/config-end-" + QString::number(signal);
        const QString folder = configHome + "/Varolune";
        QVERIFY(QDir().mkpath(folder));
        const SingleInstance names(folder);
        const QString lock = names.LockFileName();
        const auto endsLeavingNoLock = [&](QProcess& program) {
            // The thumbnail cache is made once the main window is shown: the
            // run has begun (a signal before only stops the start).
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock) && QFileInfo::exists(folder + "/" + ThumbCacheFileName)
                                         && TestUtils::Running(names.SocketName()),
                                     kStartMs);
            QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
            QVERIFY(program.waitForFinished(kEndMs));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QVERIFY2(!QFileInfo::exists(lock), "the lock file was left behind");
        };
        endsLeavingNoLock(*TestUtils::StartProgram(configHome));
        if (QTest::currentTestFailed())
            return;
        const QStringList otherHost{"unshare", "-u", "sh", "-c", "hostname other-host && exec \"$0\""};
        if (!Runs({"unshare", "-u", "true"}))
            QSKIP("this machine cannot give a start another host name (unshare -u)");
        endsLeavingNoLock(*TestUtils::StartProgram(configHome, QString(), otherHost));
    }

    // The display goes (its X server ends, as at a logout without a session
    // manager) while the program runs: it keeps what a signal's end keeps,
    // the preferences written and no lock left, and ends.
    void displayGoneKeepsWhatAnEndKeeps()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray display = qgetenv("DISPLAY");
        const auto restore = qScopeGuard([&] {
            TestUtils::EndPrivateXServer();
            qputenv("QT_QPA_PLATFORM", platform);
            qputenv("DISPLAY", display);
        });
        if (!TestUtils::StartPrivateXServer())
            QSKIP("no X server could be started");
        const QString folder = TestUtils::SandboxHome() + "/config-display/Varolune";
        QVERIFY(QDir().mkpath(folder));
        const SingleInstance names(folder);
        const QString lock = names.LockFileName();
        const QString prefs = folder + "/" + PrefsFileName;
        const auto program = TestUtils::StartProgram(TestUtils::SandboxHome() + "/config-display");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock) && QFileInfo::exists(folder + "/" + ThumbCacheFileName)
                                     && TestUtils::Running(names.SocketName()),
                                 kStartMs);
        QVERIFY(QFile::remove(prefs));
        TestUtils::EndPrivateXServer();
        QVERIFY(program->waitForFinished(kEndMs));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
        QVERIFY2(TestUtils::ReadAll(prefs).contains("</"), "the preferences were not written");
        QVERIFY2(!QFileInfo::exists(lock), "the lock file was left behind");
    }

    // The lock file goes at the end only while it is this program's: one
    // that another computer wrote over meanwhile stays.
    void lockOfAnotherComputerStaysAtTheEnd()
    {
        QVERIFY(App()->ClaimConfigFolder());
        const QString lock = SingleInstance(PrefsFolder()).LockFileName();
        QVERIFY(QFileInfo::exists(lock));
        const QByteArray other = "4242\nvarolune\nother-machine\n0123456789abcdef\n";
        QVERIFY(TestUtils::WriteAll(lock, other));
        App()->ReleaseConfigFolder();
        QCOMPARE(TestUtils::ReadAll(lock), other);
        QVERIFY(QFile::remove(lock));
        QVERIFY(App()->ClaimConfigFolder());
        App()->ReleaseConfigFolder();
        QVERIFY(!QFileInfo::exists(lock));
    }

    // The configuration folder is moved aside or deleted while this program
    // runs. A second program started then makes a new folder there and runs
    // on it: this program's next change is not written into it, and is
    // said not to be saved. When this program saves first, it takes the
    // new folder itself, and a second start hands its request over to it.
    // The favourites file never holds both programs' changes in turn.
    void claimFollowsTheFolder_data()
    {
        QTest::addColumn<QString>("gone");  // "moved", "deleted"
        QTest::addColumn<bool>("secondStartFirst");
        QTest::newRow("moved, then a second start") << "moved" << true;
        QTest::newRow("deleted, then a second start") << "deleted" << true;
        QTest::newRow("moved, this program saves first") << "moved" << false;
        QTest::newRow("deleted, this program saves first") << "deleted" << false;
    }
    void claimFollowsTheFolder()
    {
        QFETCH(QString, gone);
        QFETCH(bool, secondStartFirst);
        static int round = 0;
        ++round;
        const QString folder = PrefsFolder();
        const QString file = PrefsFolderItem(FavesFileName);
        QVERIFY(App()->ClaimConfigFolder());
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        AddCategory("FromA1");
        QVERIFY(SavesHeard());
        QVERIFY(TestUtils::ReadAll(file).contains("FromA1"));

        if (gone == "moved")
            QVERIFY(QDir().rename(folder, folder + ".aside" + QString::number(round)));
        else
            QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(!QFileInfo::exists(folder));

        std::unique_ptr<QProcess> second;
        TestUtils::AlertRecorder alerts;
        if (secondStartFirst) {
            second = TestUtils::StartProgram(qEnvironmentVariable("XDG_CONFIG_HOME"));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file) && TestUtils::Running(SingleInstance(folder).SocketName()),
                                     kStartMs);
            const QByteArray theirs = TestUtils::ReadAll(file);
            AddCategory("FromA2");
            QVERIFY(SavesHeard());
            QCOMPARE(TestUtils::ReadAll(file), theirs);
            QCOMPARE(alerts.alerts.size(), 1);
            QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The Category could not be saved."));
            // The other program's own end writes its files; this one's stay out.
            QCOMPARE(::kill(pid_t(second->processId()), SIGTERM), 0);
            QVERIFY(second->waitForFinished(kEndMs));
            QCOMPARE(second->exitCode(), 0);
            QVERIFY(!TestUtils::ReadAll(file).contains("FromA"));
            QVERIFY(!QFileInfo::exists(SingleInstance(folder).LockFileName()));
        } else {
            AddCategory("FromA2");
            QVERIFY(SavesHeard());
            QVERIFY(alerts.alerts.isEmpty());
            QVERIFY(TestUtils::ReadAll(file).contains("FromA2"));
            // Later starts find this program under the new folder's name.
            second = TestUtils::StartProgram(qEnvironmentVariable("XDG_CONFIG_HOME"));
            QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, kStartMs);
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            AddCategory("FromA3");
            QVERIFY(SavesHeard());
            const QByteArray saved = TestUtils::ReadAll(file);
            QVERIFY(saved.contains("FromA1") && saved.contains("FromA2") && saved.contains("FromA3"));
            QVERIFY(alerts.alerts.isEmpty());
        }
    }

    // The configuration folder is moved away while this program runs, and
    // another program makes a new one at the path, saves its favourites,
    // preferences and thumbnails there, and quits. This program's later
    // changes write over none of them: its change is said not to be saved,
    // and its thumbnails are neither taken from nor stored in the other
    // program's cache.
    void anotherProgramsFolderIsNotWrittenOver()
    {
        const QString folder = PrefsFolder();
        const QString faves = PrefsFolderItem(FavesFileName);
        const QString prefs = PrefsFolderItem(PrefsFileName);
        const QString thumbs = folder + "/Thumbnails/th0";
        const auto store = [](const QString& path) {
            return ThumbCacheOwner::Instance()->Call<qint64>(
                [path] { return ThumbCacheOwner::Instance()->Store(path, 1, "this program's picture").thid; });
        };
        QVERIFY(App()->ClaimConfigFolder());
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        AddCategory("FromA1");
        QVERIFY(SavesHeard());
        QVERIFY(store("/photos/a.jpg") >= 0);

        const QString aside = folder + ".moved-away";
        QDir(aside).removeRecursively();
        QVERIFY(QDir().rename(folder, aside));
        QVERIFY(QDir().mkpath(thumbs));
        const QByteArray theirFaves = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n\t<cat name=\"FromB1\"/>\n</favorites>";
        const QByteArray theirPrefs = ReadAll(aside + "/" + PrefsFileName).replace("<", "<!-- the other program's -->\n<");
        QVERIFY(TestUtils::WriteAll(faves, theirFaves));
        QVERIFY(TestUtils::WriteAll(prefs, theirPrefs));
        QVERIFY(QFile::copy(aside + "/" + ThumbCacheFileName, PrefsFolderItem(ThumbCacheFileName)));
        for (int thid = 0; thid < 5; ++thid)
            QVERIFY(TestUtils::WriteAll(thumbs + "/" + QString::number(thid) + ".jpg", "theirs"));
        const QStringList theirThumbs = QDir(thumbs).entryList(QDir::Files);

        TestUtils::AlertRecorder alerts;
        AddCategory("FromA2");
        QVERIFY(SavesHeard());
        QCOMPARE(ReadAll(faves), theirFaves);
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The Category could not be saved."));
        QVERIFY(!SavePrefsFile());
        QCOMPARE(ReadAll(prefs), theirPrefs);
        QCOMPARE(store("/photos/b.jpg"), qint64(-1));
        QVERIFY(VaroThumbCache::LookupMany({"/photos/a.jpg"}).isEmpty());
        QCOMPARE(QDir(thumbs).entryList(QDir::Files), theirThumbs);
        for (const QString& name : theirThumbs)
            QCOMPARE(ReadAll(thumbs + "/" + name), QByteArray("theirs"));
        // Nor does a later start on the folder hand over to this program.
        QVERIFY(!TestUtils::Answers(SingleInstance(folder).SocketName()));

        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().rename(aside, folder));
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestConfigFolder)
#include "test_configfolder.moc"
