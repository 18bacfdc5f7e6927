// Benchmark of video thumbnails' memory: makes a folder of 4K and 8K movies
// (a few frames each, MPEG-4 in MP4, as a camera's or a phone's would be
// but short) and makes their thumbnails as the Browse listing does, all at
// once through the thumbnail maker and its shared decode budget, then prints
// the process's peak memory above what it held before, beside the budget.
//
//   videothumbs [--4k N] [--8k N] [--keep FOLDER]
//
// Defaults: eight 4K movies and three 8K ones.
//
//   videothumbs --outputs [--shots FOLDER]
//
// drives the main window (on the display QT_QPA_PLATFORM names, offscreen
// by default) through a movie's frame Copy and Print while the share its
// file is on answers nothing (the test share, stat included): the movie on
// the share clicked, the share silent, Copy; after two seconds a movie on
// this machine clicked, Copy, Print. Prints how long each took and the
// window's longest stall (gui_max_stall_ms), and saves the window as it
// waited and when done into the shots folder.
//
// Prints one figure a line as "name: value unit".
#include "benchsandbox.h"
#include "testutils/memoryfigures.h"
#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbcache.h"
#include "browser/thumbs/thumbmaker.h"
#include "guistall.h"
#include "app/prefstable.h"
#include "app/varoformat.h"
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "mainwindow/varolune.h"
#include "media/player/gstref.h"
#include "media/player/movie.h"
#include "media/player/movieplayer.h"
#include "media/player/videoframe.h"
#include "media/view/mediadialogs.h"
#include "platform/alerts.h"
#include "platform/pictureclipboard.h"
#include "testutils/stalledshare.h"

#include <QApplication>
#include <QClipboard>
#include <QPrinter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <gst/gst.h>
#include <thread>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Ten frames at five a second: the thumbnail's frame at one second is a
// few frames past the first key frame, as in a real movie.
bool MakeMovie(const QString& path, int w, int h, int frames = 10, const char* muxer = "mp4mux")
{
    const QByteArray description = QStringLiteral("videotestsrc num-buffers=%4 pattern=ball ! "
                                                  "video/x-raw,width=%1,height=%2,framerate=5/1 ! "
                                                  "avenc_mpeg4 bitrate=4000000 ! %5 ! filesink location=\"%3\"")
                                       .arg(w)
                                       .arg(h)
                                       .arg(path)
                                       .arg(frames)
                                       .arg(QLatin1String(muxer))
                                       .toUtf8();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    g_clear_error(&error);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok && QFile(path).size() > 0;
}

void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or `ms` passed; how long it took.
template <typename Done>
qint64 PumpUntil(Done done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        Pump(5);
    return waited.elapsed();
}

int RunOutputs(const QString& shots)
{
    Movie::SetFakeSinks(true);
    QTemporaryDir dir(BenchSandboxTemplate());
    TestUtils::StalledShare share(TestUtils::StalledShare::Medium{});
    if (!share.IsMounted()) {
        std::fprintf(stderr, "no test share: %s\n", qPrintable(share.Why()));
        return 1;
    }
    const QString local = dir.filePath(QStringLiteral("local.avi"));
    if (!MakeMovie(local, 1280, 720, 50, "avimux") || !QFile::copy(local, share.Source() + QStringLiteral("/far.avi"))) {
        std::fprintf(stderr, "could not make the movies\n");
        return 1;
    }
    const QString far = share.Mounted() + QStringLiteral("/far.avi");
    Platform::SetAlertHook([](const Platform::AlertRecord& alert) {
        std::printf("alert: %s / %s\n", qPrintable(alert.message), qPrintable(alert.explanation));
        return 0;
    });
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
    MediaDialogs::SetPrintHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    VaroGlobals::SetPrefDefaults();
    Varolune window;
    window.resize(1100, 760);
    window.show();
    Pump(2500);  // plug-ins warm up
    MoviePlayer* player = window.Controls().MediaPlayer;
    const auto click = [&window, player](const QString& file) {
        const VaroFormat::Kind kind = VaroFormat::Detect(file);
        window.LoadMediaFile(file, kind.kind, kind.label, false, false);
        PumpUntil([player] { return !player->IsOpening(); }, 30000);
        Pump(500);
        player->Stop();
    };
    const auto shot = [&window, &shots](const char* name) {
        if (!shots.isEmpty())
            window.grab().save(shots + QLatin1Char('/') + QLatin1String(name));
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto copied = [clipboard] { return !PictureClipboard::OwnPicture(clipboard->mimeData()).isNull(); };
    const auto printed = [&pdf] {
        QFile page(pdf);
        return page.open(QIODevice::ReadOnly) && page.readAll().contains("%%EOF");
    };
    click(far);
    GuiStallProbe stalls;
    qint64 worst = 0;
    const auto phase = [&stalls, &worst](const char* name) {
        const qint64 stall = stalls.Stop();
        worst = qMax(worst, stall);
        Print(name, double(stall), "ms");
    };
    share.StallEverything();
    clipboard->clear();
    stalls.Start();
    window.CopyShownMedia();
    Pump(2000);
    phase("share_copy_gui_max_stall_ms");
    std::printf("silent_share_notice: %s\n", qPrintable(player->Notice()));
    shot("outputs-share-waiting.png");
    stalls.Start();
    click(local);
    phase("local_click_gui_max_stall_ms");
    stalls.Start();
    window.CopyShownMedia();
    const qint64 copyMs = PumpUntil(copied, 30000);
    Print("local_copy_ms", double(copyMs), copied() ? "ms (copied)" : "ms (nothing copied)");
    phase("local_copy_gui_max_stall_ms");
    stalls.Start();
    window.PrintShownMedia();
    const qint64 printMs = PumpUntil(printed, 30000);
    Print("local_print_ms", double(printMs), printed() ? "ms (printed)" : "ms (not printed)");
    phase("local_print_gui_max_stall_ms");
    shot("outputs-local-done.png");
    Print("gui_max_stall_ms", double(worst), "ms");
    share.Release();
    PumpUntil([] { return VideoFrame::AbandonedGrabs() == 0; }, 20000);
    MediaDialogs::SetPrintHook({});
    VaroGlobals::SetPageSetupHook({});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config(BenchSandboxTemplate());
    UseBenchSandbox(config);
    QApplication app(argc, argv);
    int n4k = 8;
    int n8k = 3;
    QString keep;
    QString shots;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--shots"))
            shots = args[i + 1];
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--4k"))
            n4k = args[++i].toInt();
        else if (args[i] == QLatin1String("--8k"))
            n8k = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[++i];
    }
    if (!GstRef::EnsureInit()) {
        std::fprintf(stderr, "GStreamer did not start\n");
        return 1;
    }
    if (args.contains(QLatin1String("--outputs")))
        return RunOutputs(shots);
    QTemporaryDir made(BenchSandboxTemplate());
    const QString folder = keep.isEmpty() ? made.path() : keep;
    QVector<ThumbJob> jobs;
    for (int i = 0; i < n4k + n8k; ++i) {
        const bool eight = i >= n4k;
        const QString path = folder + QStringLiteral("/%1-%2.mp4").arg(eight ? "8k" : "4k").arg(i);
        if (!QFile::exists(path) && !MakeMovie(path, eight ? 7680 : 3840, eight ? 4320 : 2160)) {
            std::fprintf(stderr, "could not make %s (avenc_mpeg4 missing?)\n", qPrintable(path));
            return 1;
        }
        jobs.append(ThumbJob{i, path, QStringLiteral("video")});
    }
    // Thumbnails are kept in a cache of the run's own, as the listing keeps them.
    VaroThumbCache::CreateDB(config.path() + QStringLiteral("/Thumbnail Cache.rsd"));
    DecodeBudget& budget = DecodeBudget::Shared();
    ThumbMaker maker;
    std::atomic<bool> watching{true};
    std::atomic<qint64> mostCharged{0};
    std::thread watch([&] {
        while (watching.load()) {
            mostCharged.store(qMax(mostCharged.load(), budget.InUse()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int made_ = 0;
    QObject::connect(&maker, &ThumbMaker::thumbnailMade, &app,
                     [&made_](quint64, int, int, const QString&, const QImage& picture) { made_ += !picture.isNull(); });
    QEventLoop loop;
    QObject::connect(&maker, &ThumbMaker::passFinished, &loop, &QEventLoop::quit);
    const double before = MemoryFigures::RssMb();
    MemoryFigures::ResetPeak();
    QElapsedTimer took;
    took.start();
    maker.Start(jobs, int(jobs.size()));
    loop.exec();
    const double seconds = took.elapsed() / 1000.0;
    const double peak = MemoryFigures::PeakMb() - before;
    watching.store(false);
    watch.join();
    Print("movies_4k", n4k, "files");
    Print("movies_8k", n8k, "files");
    Print("thumbnails_made", made_, "files");
    Print("listing_time", seconds, "s");
    Print("memory_before", before, "MB");
    Print("peak_memory_above_before", peak, "MB");
    Print("decode_budget", budget.Limit() / 1048576.0, "MB");
    Print("most_charged_to_budget", mostCharged.load() / 1048576.0, "MB");
    return made_ == jobs.size() ? 0 : 2;
}
