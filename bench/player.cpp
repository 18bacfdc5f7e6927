// Player benchmark: bench/player FILE...
// For each file: open_ms (from the call until its first audio buffer or video
// frame has reached the sink, then playing; the first run and the median of
// five), for MP3 the same through playbin alone as the reference, seek_ms (a
// seek to the middle while playing until it plays again) and
// level_updates_per_s while playing. Then rss_growth_mb after opening and
// closing all the files 100 times in turn, and rss_growth_idle_mb once the
// player has been idle long enough to hand freed memory back; before that, for
// each file, cancelled_rss_growth_idle_mb once idle after 100 opens each
// cancelled 40 to 400 ms in (with VAROLUNE_SETTLE_MS=0 in the environment the
// teardowns give a preroll under way no time to finish). The 10 h VBR MP3 of
// player-files.sh gives its first buffer as its open_ms. Sound goes to a
// fakesink unless --device is given.
//
// bench/player --window FILE...: clicks through the files in the main window
// (offscreen unless QT_QPA_PLATFORM says otherwise), each as the lists would
// show it, three rounds, and prints for each file and over all the longest
// time the GUI thread went without running its event loop from the click
// until the file had opened (or failed) and played for a second:
// gui_max_stall_ms, as bench/search --window measures it. Then it keys
// through 30 4K H.264 videos in 1.5 s (made in a temporary folder) and
// prints the peak memory and thread count against one of them playing, and
// the stall of Copy and Print of a 4K MPEG-4 movie's frame, and of a photo
// clicked while a 4K H.264 or MPEG-4 movie plays (the movie let go).
//
// bench/player --start: a first start of the application in a fresh home,
// with GStreamer's plug-in registry still to be built (a new registry file):
// window_ms until the main window shows, and gui_max_stall_ms from the start
// until a second after that.
#include "benchsandbox.h"
#include "testutils/memoryfigures.h"
#include "app/prefstable.h"
#include "app/varoformat.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "platform/mediacomponents.h"
#include "mainwindow/varolune.h"
#include "media/player/movie.h"
#include "media/player/movieplayer.h"
#include "guistall.h"
#include "app/windowopeners.h"
#include "media/view/mediadialogs.h"
#include "platform/alerts.h"
#include "platform/pictureclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QProcess>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_alerts{0};

bool IsMp3(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0;
}

using MemoryFigures::RssMb;

// ms until the first buffer reached the sink and playback was asked; -1 on failure.
double OpenMs(const QString& path, bool playbin = false)
{
    QElapsedTimer t;
    t.start();
    auto movie = Movie::Open(Movie::Request{path, {}, playbin}).movie;
    if (!movie)
        return -1;
    movie->Play();
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    return ms;
}

void Report(const char* name, const QString& file, double value)
{
    std::printf("%s[%s]: %.1f\n", name, qPrintable(QFileInfo(file).fileName()), value);
}

void OpenFigures(const char* name, const QString& file, bool playbin)
{
    QList<double> runs;
    for (int i = 0; i < 6; ++i)
        runs.append(OpenMs(file, playbin));
    Report((QByteArray(name) + "_first").constData(), file, runs.first());
    runs.removeFirst();
    std::sort(runs.begin(), runs.end());
    Report(name, file, runs[runs.size() / 2]);
}

void PlayFigures(const QString& file)
{
    auto movie = Movie::Open(file);
    if (!movie)
        return;
    movie->Play();
    movie->WaitSettled(2000);
    QThread::msleep(200);
    QElapsedTimer t;
    t.start();
    movie->SetPosition(movie->Duration() / 2);
    movie->WaitSettled(5000);
    Report("seek_ms", file, t.nsecsElapsed() / 1e6);
    const int before = movie->LevelReadings();
    t.restart();
    const double span = std::min(2.0, std::max(0.5, movie->Duration() / 2 - 0.2));
    while (t.elapsed() < span * 1000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (movie->HasSound())
        Report("level_updates_per_s", file, (movie->LevelReadings() - before) * 1000.0 / t.elapsed());
}

// Memory after 100 opens of `file` each cancelled 40 to 400 ms in (a click
// on it, then on a picture), once the player is idle, against before them.
void CancelledOpenFigures(const QString& file)
{
    const double rss = RssMb();
    for (int i = 0; i < 100; ++i) {
        std::atomic<bool> cancel{false};
        std::thread open([&] { Movie::Open(Movie::Request{file, {}, false, &cancel}); });
        QThread::msleep(40 + 40 * (i % 10));
        cancel.store(true);
        open.join();
    }
    QThread::msleep(2500);  // the player idle: released memory handed back
    Report("cancelled_rss_growth_idle_mb", file, RssMb() - rss);
}

// One click on `file` in the window: the stall until it opened and played a second.
qint64 ClickStall(Varolune& window, const QString& file)
{
    const VaroFormat::Kind kind = VaroFormat::Detect(file);
    GuiStallProbe stalls;
    QEventLoop loop;
    stalls.Start();
    window.LoadMediaFile(file, kind.kind, kind.label, false, false);
    MoviePlayer* player = window.Controls().MediaPlayer;
    QElapsedTimer waited;
    waited.start();
    while (player->IsOpening() && waited.elapsed() < 30000) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return stalls.Stop();
}

// The number of threads of this process.
int ThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

// The most threads seen while it lives, looked at every 5 ms.
class ThreadPeak {
public:
    ThreadPeak()
        : m_watch([this] {
            while (!m_stop.load()) {
                m_peak.store(std::max(m_peak.load(), ThreadCount()));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~ThreadPeak()
    {
        m_stop.store(true);
        m_watch.join();
    }
    int Peak() const { return m_peak.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peak{0};
    std::thread m_watch;
};

bool Launch(const QStringList& pipeline)
{
    QProcess run;
    run.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + pipeline);
    return run.waitForFinished(600000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

void Pump(QEventLoop& loop, int ms)
{
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens `file` in the window and lets it play for `playMs`.
void ClickAndPlay(Varolune& window, const QString& file, int playMs)
{
    const VaroFormat::Kind kind = VaroFormat::Detect(file);
    window.LoadMediaFile(file, kind.kind, kind.label, false, false);
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    while (window.Controls().MediaPlayer->IsOpening() && waited.elapsed() < 60000)
        Pump(loop, 5);
    Pump(loop, playMs);
}

// Keying through 30 large videos in 1.5 s, as holding an arrow key down in a
// list of them: the peak memory and threads, against one of them playing.
// Then Copy and Print of a 4K movie's frame: the longest the window's thread
// went without its event loop until the output was done. The videos are
// made here and removed after.
void KeyingFigures(Varolune& window)
{
    QTemporaryDir dir(BenchSandboxTemplate());
    const QString first = dir.filePath(QStringLiteral("large00.mp4"));
    const QString mpeg4 = dir.filePath(QStringLiteral("large.avi"));
    const QString video = QStringLiteral("videotestsrc pattern=ball num-buffers=100 ! "
                                         "video/x-raw,width=3840,height=2160,framerate=25/1");
    if (!Launch(QProcess::splitCommand(video + QStringLiteral(" ! x264enc speed-preset=superfast ! h264parse ! "
                                                               "mp4mux ! filesink location=") + first))
        || !Launch(QProcess::splitCommand(video + QStringLiteral(" ! avenc_mpeg4 bitrate=20000000 ! avimux ! "
                                                               "filesink location=") + mpeg4))) {
        std::printf("keying: no 4K videos could be made\n");
        return;
    }
    QStringList files{first};
    for (int i = 1; i < 30; ++i) {
        files << dir.filePath(QStringLiteral("large%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        QFile::copy(first, files.last());
    }
    QEventLoop loop;
    // One playing: the reference.
    Pump(loop, 500);
    const double idle = RssMb();
    MemoryFigures::ResetPeak();
    int oneThreads = 0;
    {
        ThreadPeak threads;
        ClickAndPlay(window, files.last(), 3000);
        oneThreads = threads.Peak();
    }
    const double one = MemoryFigures::PeakMb();
    window.Controls().MediaPlayer->Unload();
    Pump(loop, 3000);
    MemoryFigures::ResetPeak();
    Movie::PeakPipelineOpenings();
    int keyingThreads = 0;
    QElapsedTimer keyed;
    {
        ThreadPeak threads;
        keyed.start();
        for (int i = 0; i < files.size(); ++i) {
            const VaroFormat::Kind kind = VaroFormat::Detect(files[i]);
            window.LoadMediaFile(files[i], kind.kind, kind.label, false, false);
            const qint64 next = (i + 1) * 1500 / files.size();
            Pump(loop, int(std::max<qint64>(1, next - keyed.elapsed())));
        }
        ClickAndPlay(window, files.last(), 3000);
        keyingThreads = threads.Peak();
    }
    std::printf("idle_rss_mb: %.1f\n", idle);
    std::printf("one_video_peak_rss_mb: %.1f\none_video_peak_threads: %d\n", one, oneThreads);
    std::printf("keying_peak_rss_mb: %.1f\nkeying_peak_threads: %d\nkeying_peak_openings: %d\n",
                MemoryFigures::PeakMb(), keyingThreads, Movie::PeakPipelineOpenings());

    // A photo clicked while a 4K movie plays: the movie is let go.
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save(photo);
    const VaroFormat::Kind photoKind = VaroFormat::Detect(photo);
    for (const QString& movie : {first, mpeg4}) {
        std::vector<qint64> runs;
        for (int round = 0; round < 3; ++round) {
            ClickAndPlay(window, movie, 1000);
            GuiStallProbe release;
            release.Start();
            window.LoadMediaFile(photo, photoKind.kind, photoKind.label, false, false);
            Pump(loop, 1500);
            runs.push_back(release.Stop());
        }
        std::printf("release_4k_gui_max_stall_ms[%s]: %lld (runs %lld %lld %lld)\n",
                    qPrintable(QFileInfo(movie).suffix()),
                    static_cast<long long>(*std::max_element(runs.begin(), runs.end())),
                    static_cast<long long>(runs[0]), static_cast<long long>(runs[1]),
                    static_cast<long long>(runs[2]));
    }

    ClickAndPlay(window, mpeg4, 500);
    GuiStallProbe stalls;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    stalls.Start();
    window.CopyShownMedia();
    QElapsedTimer waited;
    waited.start();
    while (PictureClipboard::OwnPicture(clipboard->mimeData()).isNull() && waited.elapsed() < 30000)
        Pump(loop, 5);
    std::printf("copy_frame_gui_max_stall_ms: %lld (%s)\n", static_cast<long long>(stalls.Stop()),
                PictureClipboard::OwnPicture(clipboard->mimeData()).isNull() ? "no frame" : "copied");
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
    MediaDialogs::SetPrintHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    const auto printed = [&pdf] {
        QFile page(pdf);
        return page.open(QIODevice::ReadOnly) && page.readAll().contains("%%EOF");
    };
    stalls.Start();
    window.PrintShownMedia();
    waited.restart();
    while (!printed() && waited.elapsed() < 60000)
        Pump(loop, 5);
    std::printf("print_frame_gui_max_stall_ms: %lld (%s)\n", static_cast<long long>(stalls.Stop()),
                printed() ? "printed" : "not printed");
    VaroGlobals::SetPageSetupHook({});
    MediaDialogs::SetPrintHook({});

    // A 4K 4:4:4 frame seconds after its key frame: many frames decoded for
    // the one copied.
    const QString full = dir.filePath(QStringLiteral("full444.mp4"));
    if (!Launch(QProcess::splitCommand(QStringLiteral("videotestsrc pattern=ball num-buffers=100 ! "
                                                      "video/x-raw,format=Y444,width=3840,height=2160,framerate=25/1 ! "
                                                      "x264enc speed-preset=ultrafast key-int-max=250 ! h264parse ! "
                                                      "mp4mux ! filesink location=")
                                       + full))) {
        std::printf("copy_444_frame: no 4:4:4 video could be made\n");
    } else {
        ClickAndPlay(window, full, 200);
        window.Controls().MediaPlayer->Stop();
        window.Controls().MediaPlayer->SetPosition(3.6);
        Pump(loop, 1000);
        clipboard->clear();
        g_alerts.store(0);
        stalls.Start();
        waited.restart();
        window.CopyShownMedia();
        while (PictureClipboard::OwnPicture(clipboard->mimeData()).isNull() && g_alerts.load() == 0
               && waited.elapsed() < 180000)
            Pump(loop, 5);
        const qint64 took = waited.elapsed();
        std::printf("copy_444_frame_ms: %lld (%s)\ncopy_444_frame_gui_max_stall_ms: %lld\n",
                    static_cast<long long>(took),
                    PictureClipboard::OwnPicture(clipboard->mimeData()).isNull() ? "no frame" : "copied",
                    static_cast<long long>(stalls.Stop()));
    }
    window.Controls().MediaPlayer->Unload();
}

int RunWindow(const QStringList& files)
{
    // An alert is printed and answered, never left waiting for a click.
    Platform::SetAlertHook([](const Platform::AlertRecord& alert) {
        ++g_alerts;
        std::printf("alert: %s\n", qPrintable(alert.message));
        return 0;
    });
    VaroGlobals::SetPrefDefaults();
    Varolune window;
    window.resize(1000, 700);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(2500, &settle, &QEventLoop::quit);  // plug-ins warm up
    settle.exec();
    qint64 worst = 0;
    for (const QString& file : files) {
        std::vector<qint64> runs;
        for (int round = 0; round < 3; ++round) {
            runs.push_back(ClickStall(window, file));
        }
        const qint64 most = *std::max_element(runs.begin(), runs.end());
        worst = std::max(worst, most);
        std::printf("gui_max_stall_ms[%s]: %lld (runs %lld %lld %lld)\n", qPrintable(QFileInfo(file).fileName()),
                    static_cast<long long>(most), static_cast<long long>(runs[0]),
                    static_cast<long long>(runs[1]), static_cast<long long>(runs[2]));
    }
    std::printf("gui_max_stall_ms: %lld\n", static_cast<long long>(worst));
    KeyingFigures(window);
    return 0;
}

int RunFirstStart(int argc, char* argv[])
{
    QTemporaryDir home(BenchSandboxTemplate());
    UseBenchSandbox(home);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("GST_REGISTRY", (home.path() + QStringLiteral("/registry.bin")).toLocal8Bit());
    QElapsedTimer started;
    started.start();
    Platform::StartMediaSetUp();  // as the program's main does
    VaroApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Movie::SetFakeSinks(true);
    GuiStallProbe stalls;
    app.Event_Open();
    QEventLoop loop;
    while (!(app.MainWindow() && app.MainWindow()->isVisible()) && started.elapsed() < 30000) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const qint64 shown = started.elapsed();
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("window_ms: %lld\ngui_max_stall_ms: %lld\n", static_cast<long long>(shown),
                static_cast<long long>(stalls.Stop()));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && QByteArray(argv[1]) == "--start")
        return RunFirstStart(argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "--window") {
        QTemporaryDir config(BenchSandboxTemplate());
        UseBenchSandbox(config);
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        Movie::SetFakeSinks(true);
        return RunWindow(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    Movie::SetFakeSinks(!files.removeAll(QStringLiteral("--device")));
    if (qEnvironmentVariableIsSet("VAROLUNE_SETTLE_MS"))
        Movie::SetSettleMs(qEnvironmentVariableIntValue("VAROLUNE_SETTLE_MS"));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: player [--device] FILE... | player --window FILE... | player --start\n");
        return 2;
    }
    for (const QString& file : files) {
        OpenFigures("open_ms", file, false);
        if (IsMp3(file))
            OpenFigures("open_ms_playbin", file, true);
        PlayFigures(file);
    }
    for (const QString& file : files)
        CancelledOpenFigures(file);
    for (const QString& file : files)  // warm every path once before measuring
        OpenMs(file);
    const double rss = RssMb();
    for (int round = 0; round < 100; ++round) {
        for (const QString& file : files)
            OpenMs(file);
    }
    QCoreApplication::processEvents();
    std::printf("rss_growth_mb: %.1f\n", RssMb() - rss);
    QThread::msleep(2500);  // the player idle: released memory handed back
    std::printf("rss_growth_idle_mb: %.1f\n", RssMb() - rss);
    return 0;
}
