// The end of a run: Quit, or closing the main window, while a favourites save
// is still under way. The run's own loop ends as in the program, then the
// end that main() runs after it.
#include "app/favesfilesaver.h"
#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/quit.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <ctime>
#include <vector>
#include <csignal>
#include <unistd.h>

using namespace VaroGlobals;

namespace {
const QString kCategoryAlert = "The Category could not be saved.";
const QString kPlainAlert = "The Favorites could not be saved.";

using TestUtils::ReadAll;

// Holds the save thread until `go`, at most long enough that a broken wait
// fails the test instead of hanging it.
void HoldUntil(const std::atomic<bool>& go)
{
    for (int i = 0; i < 6000 && !go.load(); ++i)
        QThread::msleep(10);
}

// An alert as the real one behaves: it runs an event loop until answered.
// Records whether that loop ran its whole time, as it must while the user
// reads the alert; a request to end the program left over from the run
// would end it at once.
struct AlertSeen {
    QString message;
    bool windowGone = false;
    bool loopHeld = false;
    bool noteShown = false;
};

// The small window that says the favourites are being saved, when shown.
bool SavingNoteShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "savingNote" && w->isVisible())
            return true;
    }
    return false;
}
} // namespace

class TestQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
        App()->QuitOnEndSignals();
    }

    void cleanup()
    {
        FavesFileSaver::Instance().SetBeforeWrite({});
        QVERIFY(FavesFileSaver::Instance().Finish(10000));
        Platform::SetAlertHook({});
        Platform::ResetQuitRequest();
    }

    // First: a save given up below is not written any more in this process.
    // A save costs what making the document's text costs: the save thread
    // does not read the list's text again after the start (on a busy
    // machine that alone outlasted Quit's wait). Counted as the save
    // thread's CPU time from a save before the start to the first save
    // after it, against what reading the start's text costs here: a text
    // whose notes are written as character references is far dearer to
    // read than to write again.
    // The save thread's copy of the document read at start is made while
    // the window shows, and the first change waits for it and lands whole.
    void theStartCopyIsMadeWhileTheWindowShows()
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites><cat name=\"Old\"/></favorites>";
        QVERIFY(QDir().mkpath(QFileInfo(PrefsFolderItem(FavesFileName)).path()));
        QVERIFY(TestUtils::WriteAll(PrefsFolderItem(FavesFileName), text));
        QSemaphore held;
        std::atomic<bool> copyOnWindow{false};
        std::atomic<bool> copying{false};
        const Qt::HANDLE window = QThread::currentThreadId();
        FavesFileSaver::Instance().SetBeforeCopy([&] {
            copying = true;
            copyOnWindow = QThread::currentThreadId() == window;
            if (!copyOnWindow)
                held.acquire();
        });
        const auto unhook = qScopeGuard([&] {
            FavesFileSaver::Instance().SetBeforeCopy({});
            held.release(100);
        });
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        QTRY_VERIFY(copying);
        QVERIFY(!copyOnWindow);
        // The copy goes on a moment after the change has begun to wait.
        std::thread letGo([&] {
            QThread::msleep(200);
            held.release();
        });
        {
            FavesDoc::Change change(favesxml);
            change.AppendCategory("New");
            FavesSaving::Commit(change, FavesSaving::Subject::Category);
        }
        letGo.join();
        QVERIFY(FavesFileSaver::Instance().Finish(60000));
        QTRY_VERIFY(FavesFileSaver::Instance().Settled());
        const QByteArray saved = TestUtils::ReadAll(PrefsFolderItem(FavesFileName));
        QVERIFY2(saved.contains("<cat name=\"Old\"") && saved.contains("<cat name=\"New\""), saved.constData());
    }

    void aSaveDoesNotReadTheListAgain()
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n";
        for (int f = 0; f < 2000; ++f) {
            text += "<file name=\"Photo " + QByteArray::number(f) + "\" kind=\"image\" type=\"JPEG\"><location>"
                + QByteArray("file:///home/user/Pictures/photo-" + QByteArray::number(f) + ".jpg").toBase64()
                + "</location><notes>" + QByteArray("&#65;").repeated(2000)
                + "</notes><date>2024-01-01 10:00:00</date></file>\n";
        }
        text += "</favorites>";
        const auto threadCpu = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec + t.tv_nsec / 1e9;
        };
        double read = threadCpu();
        {
            pugi::xml_document doc;
            QVERIFY(XmlFile::LoadText(doc, text));
        }
        read = threadCpu() - read;
        const auto addAndLand = [](const char* name) {
            FavesDoc::Change change(favesxml);
            change.AppendCategory(name);
            FavesSaving::Commit(change, FavesSaving::Subject::Category);
            QVERIFY(FavesFileSaver::Instance().Finish(60000));
            QTRY_VERIFY(FavesFileSaver::Instance().Settled());
        };
        std::vector<double> atWrite;
        FavesFileSaver::Instance().SetBeforeWrite([&] { atWrite.push_back(threadCpu()); });
        App()->Event_Open();
        addAndLand("Before");
        QVERIFY(TestUtils::WriteAll(PrefsFolderItem(FavesFileName), text));
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        addAndLand("After");
        QCOMPARE(atWrite.size(), size_t(2));
        const double between = atWrite[1] - atWrite[0];
        QVERIFY2(between < read / 2, qPrintable(QString("the save thread used %1 s, reading the text takes %2 s")
                                                     .arg(between)
                                                     .arg(read)));
        const QByteArray saved = ReadAll(PrefsFolderItem(FavesFileName));
        QVERIFY(saved.contains("<cat name=\"After\"") && saved.contains(QByteArray(2000, 'A')));
        QVERIFY(TestUtils::WriteAll(PrefsFolderItem(FavesFileName),
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n</favorites>"));
    }

    // A save held on the save thread until the run's loop has ended, then
    // let land, made to fail (the preferences folder becomes a file, so the
    // write finds no folder), or held past the wait, which the user then
    // sees. The run ends by Quit, by the main window's close box, or by the
    // signals of a session's end, a closed terminal and Ctrl+C.
    void endWaitsForFavouritesSaves_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("alerts");
        QTest::newRow("Quit, the save lands") << "Quit" << "lands" << QStringList();
        QTest::newRow("Quit, the save fails") << "Quit" << "fails" << QStringList{kCategoryAlert};
        QTest::newRow("window closed, the save fails") << "close box" << "fails" << QStringList{kCategoryAlert};
        QTest::newRow("SIGTERM, the save lands") << "SIGTERM" << "lands" << QStringList();
        QTest::newRow("SIGHUP, the save lands") << "SIGHUP" << "lands" << QStringList();
        QTest::newRow("SIGINT, the save fails") << "SIGINT" << "fails" << QStringList{kCategoryAlert};
        // Last: the save given up is not written any more in this process.
        QTest::newRow("Quit, the save hangs") << "Quit" << "hangs" << QStringList{kPlainAlert};
    }
    void endWaitsForFavouritesSaves()
    {
        QFETCH(QString, by);
        QFETCH(QString, outcome);
        QFETCH(QStringList, alerts);
        QDir(PrefsFolder()).removeRecursively();
        App()->Event_Open();
        QVERIFY(App()->MainWindow());
        // The cache is made on its own thread in the same folder; it is
        // there before the folder is taken away.
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        const QString file = PrefsFolderItem(FavesFileName);
        const QByteArray before = ReadAll(file);
        QVERIFY(before.contains("<favorites>"));
        const QString aside = PrefsFolder() + ".aside";

        std::atomic<bool> ended{false};
        std::atomic<bool> released{false};
        FavesFileSaver::Instance().SetBeforeWrite([&, outcome] {
            HoldUntil(ended);
            if (outcome == "fails") {
                QDir().rename(PrefsFolder(), aside);
                QFile stand(PrefsFolder());
                if (stand.open(QIODevice::WriteOnly))
                    stand.write("not a folder");
            } else if (outcome == "hangs") {
                HoldUntil(released);
            }
        });
        {
            FavesDoc::Change change(favesxml);
            change.AppendCategory("Added");
            FavesSaving::Commit(change, FavesSaving::Subject::Category);
        }

        QList<AlertSeen> seen;
        Platform::SetAlertHook([&seen](const Platform::AlertRecord& alert) {
            AlertSeen s;
            s.message = alert.message;
            s.windowGone = !App()->MainWindow() || !App()->MainWindow()->isVisible();
            s.noteShown = SavingNoteShown();
            QEventLoop loop;
            QTimer::singleShot(200, &loop, [&loop] { loop.exit(7); });
            QElapsedTimer shown;
            shown.start();
            s.loopHeld = loop.exec() == 7 && shown.elapsed() >= 150;
            seen.append(s);
            return 0;
        });
        QTimer::singleShot(0, App(), [by] {
            if (by == "Quit")
                QuitCommand();
            else if (by == "close box")
                App()->MainWindow()->close();
            else
                ::kill(::getpid(), by == "SIGTERM" ? SIGTERM : by == "SIGHUP" ? SIGHUP : SIGINT);
        });
        // As in the program: the last window closing ends the loop too.
        App()->setQuitOnLastWindowClosed(true);
        const int status = App()->exec();
        App()->setQuitOnLastWindowClosed(false);
        QCOMPARE(status, 0);
        QVERIFY(!App()->MainWindow()->isVisible());
        ended = true;
        bool noteSeen = false;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, [&noteSeen] { noteSeen = noteSeen || SavingNoteShown(); });
        probe.start();
        QElapsedTimer end;
        end.start();
        App()->FinishRun(outcome == "hangs" ? 1500 : 30000);
        const qint64 waited = end.elapsed();
        probe.stop();
        // Seen only when the wait is long enough to be noticed, and gone
        // before the alert and the end.
        QCOMPARE(noteSeen, outcome == "hangs");
        QVERIFY(!SavingNoteShown());
        const QList<AlertSeen> beforeTheEnd = seen;

        // What is left (the save given up) is let finish before the files
        // are looked at.
        released = true;
        QVERIFY(FavesFileSaver::Instance().Finish(10000));
        QTRY_VERIFY(FavesFileSaver::Instance().Settled());
        if (outcome == "fails") {
            QVERIFY(QFile::remove(PrefsFolder()));
            QVERIFY(QDir().rename(aside, PrefsFolder()));
        }

        // Nothing more is said after the end's alert.
        QCOMPARE(seen.size(), beforeTheEnd.size());
        QStringList messages;
        for (const AlertSeen& s : beforeTheEnd) {
            messages << s.message;
            QVERIFY(s.windowGone);
            QVERIFY(!s.noteShown);
            QVERIFY2(s.loopHeld, "the alert's loop was ended before it was answered");
        }
        QCOMPARE(messages, alerts);
        if (outcome == "lands")
            QVERIFY(ReadAll(file).contains("<cat name=\"Added\""));
        else
            QCOMPARE(ReadAll(file), before);
        if (outcome == "hangs")
            QVERIFY2(waited >= 1400 && waited < 20000, qPrintable(QString::number(waited)));
    }

    // With nothing left to save, the end does not wait.
    void endWithNothingToSaveIsAtOnce()
    {
        App()->Event_Open();
        QTimer::singleShot(0, App(), [] { QuitCommand(); });
        QCOMPARE(App()->exec(), 0);
        QElapsedTimer end;
        end.start();
        App()->FinishRun();
        QVERIFY(end.elapsed() < 5000);
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestQuit)
#include "test_quit.moc"
