// The main window's player letting its movies go: the old pipeline
// released when a new file or a picture comes, and a movie let go by any
// means taken down off the window's thread.
#include "playerwindowtest.h"

#include "browser/commands/browsecontrols.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <gst/gst.h>
#include <atomic>
#include <memory>
#include <thread>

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

class TestVarolunePlayerRelease : public PlayerWindowTest {
    Q_OBJECT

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

private Q_SLOTS:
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

    // A picture shown after a movie releases it: its file is closed soon.
    void pictureReleasesTheMovie()
    {
        Audio("long.wav");
        QVERIFY(C().MediaPlayer->HasMovie());
        QVERIFY(HoldsOpen(F("long.wav")));
        w->LoadMediaFile(F("picture.png"), QStringLiteral("image"), QStringLiteral("PNG"), false, false);
        // The picture is shown once its look answers, later on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!C().MediaPlayer->HasMovie(), 20000);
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
        // A clicked item is shown once its look answers, later on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!w || how == QLatin1String("movie") || !C().MediaPlayer->HasMovie(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w || !w->IsMoviePlaying, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(endedOn->load(), 10000);
        QVERIFY(endedOn->load() != QCoreApplication::instance()->thread());
        QCOMPARE(g_downsOnGui.load(), 0);
        QTRY_VERIFY(!HoldsOpen(F("small.ogv")));
        if (how == QLatin1String("movie"))
            QVERIFY(Opened());
    }
};

VARO_TEST_MAIN(TestVarolunePlayerRelease)
#include "test_varolune_player_release.moc"
