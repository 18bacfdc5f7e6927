// Benchmark of the picture view: opens each picture through the same loader
// and view as the main window and prints, one "name: value" a line,
//   fit_ms        request to a fitted picture ready to paint (1600x1000 view)
//   full_ms       request to the 100% picture ready to paint
//   zoom_step_ms  one zoom step repainted (median of the twelve steps; the
//                 slowest as zoom_step_max_ms)
//   peak_rss_mb   the process's peak resident memory, beside its baseline and
//                 the picture's decoded size
//   djpeg_full_ms djpeg -outfile /dev/null FILE, best of 3, for reference
//   decode_fit_ms, decode_full_ms  the decoder alone, without the view
// Opening times are medians of 5 opens of the same file. With
// VIEW_BENCH_SPLIT set, each open also prints when it was decoded and painted.
// Then, through the main window (offscreen unless QT_QPA_PLATFORM says
// otherwise), with the picture shown:
//   turn_ms       "90° CW" at 100% until the turned picture is in the view
//                 (median of 4 turns)
//   export_ms     Export Image as PNG until the file is written
//   copy_ms       Copy Special of the fitted picture until it is on the
//                 clipboard (the full picture decoded again)
//   print_ms      Print of the picture at 100% to a PDF file until the file
//                 is written
//   copy_png_offered_ms  the same until other programs are offered it
//   paste_request_stall_ms  another program then asking for image/png
//                 (xclip under X), counted in copy_stall_ms too
//   paste_ms, paste_png_mb  under X, until xclip has the whole PNG, and its
//                 size (0 when refused)
//   gui_max_stall_ms  the longest the window's event loop stood still
//                 during those (also per command as *_stall_ms)
//
// VIEW_BENCH_WINDOW_ONLY set: only the figures through the main window.
// VIEW_BENCH_PAUSE_MS=N: each open and each decode alone comes N ms after
// the one before, as a person's clicks come, rather than back to back.
//
// VIEW_BENCH_MEDIUM=LOCAL set: the FILEs lie on a disk or share that is slow
// or does not answer (mounted by hand); through the main window each is
// clicked in turn, then the picture LOCAL, and it prints
//   medium_note_ms    the last FILE clicked until the window said it waits
//                     for its disk or share (-1: not within 3 s)
//   medium_local_ms   LOCAL clicked until it is shown (-1: not within 30 s)
//   medium_stall_ms   the longest the window stood still meanwhile
//   print_dialog_ms   the toolkit's print dialog opened and closed at once
//                     (a share in the home folder may be silent), and its
//                     print_dialog_stall_ms
//   gui_max_stall_ms  the longest the window stood still during all those
//
//   view FILE...
#include "guistall.h"
#include "testutils/memoryfigures.h"

#include "app/prefstable.h"
#include "media/decode/decoderchild.h"
#include "media/decode/pictureweight.h"
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "browser/thumbs/thumbcache.h"
#include "mainwindow/varolune.h"
#include "media/view/mediadialogs.h"
#include "media/view/mediumwaitsign.h"
#include "media/view/pictureloader.h"
#include "media/view/shownpicture.h"
#include "platform/alerts.h"
#include "media/view/viewlayout.h"
#include "ui/controls/radpicview.h"

#include <QApplication>
#include <QBuffer>
#include <QMimeData>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Print(const char* name, double value)
{
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

using MemoryFigures::StatusMb;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double DjpegMs(const QString& file)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return -1;
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Opens `file` as the main window does: decode off the GUI thread, then lay
// it out in the view and paint it. Milliseconds, or -1 when it did not open.
double Open(PictureLoader& loader, RadPicView& view, const QString& file, bool fit)
{
    if (const int pause = qEnvironmentVariableIntValue("VIEW_BENCH_PAUSE_MS"))
        QThread::msleep(pause);
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    DecodedPicture got;
    const auto c = QObject::connect(&loader, &PictureLoader::pictureReady, &loop,
                                    [&](quint64, const QString&, const DecodedPicture& p) {
                                        got = p;
                                        loop.quit();
                                    });
    loader.Request(file, fit ? view.size() : QSize());
    loop.exec();
    QObject::disconnect(c);
    // What a running event loop would have done meanwhile: the loader's
    // finished watchers go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (got.IsNull())
        return -1;
    if (qEnvironmentVariableIsSet("VIEW_BENCH_SPLIT"))
        std::printf("  decoded after %.1f ms\n", t.nsecsElapsed() / 1e6);
    view.SetZoom(fit ? ViewLayout::FitPercent(view.size(), got.fullSize) : 100);
    view.SetPicture(got.image, got.fullSize);
    const double laid = t.nsecsElapsed() / 1e6;
    view.repaint();
    if (qEnvironmentVariableIsSet("VIEW_BENCH_SPLIT"))
        std::printf("  laid out after %.1f ms, painted after %.1f ms\n", laid, t.nsecsElapsed() / 1e6);
    return t.nsecsElapsed() / 1e6;
}

// Runs the event loop until `done` holds (looked at every millisecond).
template <typename Pred> void RunUntil(Pred done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    RunUntil([&] { return t.elapsed() >= ms; });
}

// Shows `file` in the window, fitted or at 100%, and waits until it is laid out.
void Show(Varolune& window, const QString& file, bool fitted)
{
    if (window.ScaleCheck != fitted)
        window.ActionScaleFit();
    window.LoadMediaFile(file, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
    RunUntil([&] { return !window.PictureShow().Opening(); });
    Settle(300);
}

// Turn, export and copy through the main window, with the stall of each.
void WindowFigures(Varolune& window, const QString& file, const QString& scratch)
{
    ShownPicture& shown = window.PictureShow();
    qint64 maxStall = 0;

    Show(window, file, false);
    std::vector<double> turns;
    qint64 stall = 0;
    for (int i = 0; i < 4; ++i) {
        GuiStallProbe probe;
        QElapsedTimer t;
        t.start();
        window.ActionsRotate(QStringLiteral("90° CW"));
        RunUntil([&] { return !shown.Turning(); });
        turns.push_back(t.nsecsElapsed() / 1e6);
        Settle(100);  // the turned picture is painted
        stall = std::max(stall, probe.MaxStallMs());
    }
    Print("turn_ms", Median(turns));
    Print("turn_stall_ms", double(stall));
    maxStall = std::max(maxStall, stall);

    const QString out = scratch + QStringLiteral("/exported.png");
    MediaDialogs::SetSaveHook([out](const QString&, const QStringList& filters, QString* filter) {
        *filter = filters.first();
        return out;
    });
    std::vector<double> exports;
    stall = 0;
    for (int i = 0; i < 2; ++i) {
        QFile::remove(out);
        GuiStallProbe probe;
        QElapsedTimer t;
        t.start();
        window.SaveCurrentImage();
        // Looked for from a thread of its own: a look at the folder from the
        // GUI thread can wait on the writer's rename and count as a stall
        // of the window's own.
        std::atomic<bool> written{false};
        std::thread look([&] {
            while (!QFileInfo::exists(out))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            written = true;
        });
        RunUntil([&] { return written.load(); });
        look.join();
        exports.push_back(t.nsecsElapsed() / 1e6);
        Settle(100);
        stall = std::max(stall, probe.MaxStallMs());
    }
    QFile::remove(out);
    MediaDialogs::SetSaveHook({});
    Print("export_ms", Median(exports));
    Print("export_stall_ms", double(stall));
    maxStall = std::max(maxStall, stall);

    const QString pdf = scratch + QStringLiteral("/printed.pdf");
    VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
    MediaDialogs::SetPrintHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    std::vector<double> prints;
    stall = 0;
    for (int i = 0; i < 2; ++i) {
        QFile::remove(pdf);
        GuiStallProbe probe;
        QElapsedTimer t;
        t.start();
        window.PrintShownMedia();
        // The page is whole once the file ends with its trailer.
        std::atomic<bool> written{false};
        std::thread look([&] {
            for (;;) {
                QFile f(pdf);
                if (f.open(QIODevice::ReadOnly) && f.size() > 8) {
                    f.seek(f.size() - 8);
                    if (f.read(8).contains("%%EOF"))
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            written = true;
        });
        RunUntil([&] { return written.load(); });
        look.join();
        prints.push_back(t.nsecsElapsed() / 1e6);
        Settle(100);
        stall = std::max(stall, probe.MaxStallMs());
    }
    QFile::remove(pdf);
    MediaDialogs::SetPrintHook({});
    VaroGlobals::SetPageSetupHook({});
    Print("print_ms", Median(prints));
    Print("print_stall_ms", double(stall));
    maxStall = std::max(maxStall, stall);

    Show(window, file, true);
    std::vector<double> copies;
    std::vector<double> offers;
    stall = 0;
    qint64 requestStall = 0;
    std::vector<double> pastes;
    double pastedMb = 0;
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::clipboard()->clear();
        GuiStallProbe probe;
        QElapsedTimer t;
        t.start();
        window.CopyShownMedia();
        RunUntil([&] { return !QGuiApplication::clipboard()->image().isNull(); });
        copies.push_back(t.nsecsElapsed() / 1e6);
        // Then another program pastes it as a PNG: under X through xclip,
        // elsewhere the way Qt's X clipboard asks the mime (an image it
        // holds would be encoded there and then).
        RunUntil([&] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime && (mime->hasFormat(QStringLiteral("image/png")) || mime->hasImage());
        });
        offers.push_back(t.nsecsElapsed() / 1e6);
        Settle(100);
        GuiStallProbe request;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Started without forking this large process (posix_spawn), and
            // waited for off the window's thread, so the figure is the
            // window's answer alone, not the cost of copying its page tables.
            std::atomic<bool> done{false};
            const QString pasted = QDir::temp().filePath(QStringLiteral("varobench-view-paste.png"));
            const QByteArray pastedPath = QFile::encodeName(pasted);
            QElapsedTimer pasting;
            pasting.start();
            std::thread paste([&] {
                const char* argv[] = {"xclip", "-o", "-selection", "clipboard", "-t", "image/png", nullptr};
                posix_spawn_file_actions_t actions;
                posix_spawn_file_actions_init(&actions);
                posix_spawn_file_actions_addopen(&actions, 1, pastedPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                                 0600);
                pid_t pid = 0;
                if (posix_spawnp(&pid, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
                    waitpid(pid, nullptr, 0);
                posix_spawn_file_actions_destroy(&actions);
                done = true;
            });
            RunUntil([&] { return done.load(); });
            paste.join();
            pastes.push_back(pasting.nsecsElapsed() / 1e6);
            // What arrived, so that a refused or broken paste shows.
            pastedMb = QFileInfo(pasted).size() / double(1 << 20);
            QFile::remove(pasted);
        } else {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            QByteArray png = mime->hasFormat(QStringLiteral("image/png")) ? mime->data(QStringLiteral("image/png"))
                                                                         : QByteArray();
            if (png.isEmpty() && mime->hasImage()) {
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                qvariant_cast<QImage>(mime->imageData()).save(&buffer, "PNG");
            }
        }
        Settle(100);
        requestStall = std::max(requestStall, request.MaxStallMs());
        stall = std::max(stall, probe.MaxStallMs());
    }
    QGuiApplication::clipboard()->clear();
    Print("copy_ms", Median(copies));
    Print("copy_png_offered_ms", Median(offers));
    Print("copy_stall_ms", double(stall));
    Print("paste_request_stall_ms", double(requestStall));
    if (!pastes.empty()) {
        Print("paste_ms", Median(pastes));
        Print("paste_png_mb", pastedMb);
    }
    maxStall = std::max(maxStall, stall);
    Print("gui_max_stall_ms", double(maxStall));
    window.LoadMediaFile(QString(), QString(), QString(), false, false);
}

// Runs the loop until `done`, at most `ms`; whether it came to that.
template <typename Pred> bool RunWithin(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    RunUntil([&] { return done() || t.elapsed() >= ms; });
    return done();
}

// Pictures on a slow or silent medium, then a local one, and the print
// dialog, through the main window.
void MediumFigures(Varolune& window, const QStringList& files, const QString& local)
{
    GuiStallProbe probe;
    QElapsedTimer t;
    for (const QString& file : files) {
        window.LoadMediaFile(file, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        t.start();
        Settle(100);
    }
    const MediumWaitSign& sign = window.PictureShow().WaitSign();
    const bool noted = RunWithin([&] { return sign.Shown(); }, 3000);
    Print("medium_note_ms", noted ? t.nsecsElapsed() / 1e6 : -1);
    t.start();
    window.LoadMediaFile(local, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
    const bool shown = RunWithin([&] { return !window.PictureShow().Opening(); }, 30000);
    Print("medium_local_ms", shown ? t.nsecsElapsed() / 1e6 : -1);
    Settle(200);
    const qint64 mediumStall = probe.Stop();
    Print("medium_stall_ms", double(mediumStall));
    probe.Start();
    QPrinter printer(QPrinter::HighResolution);
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    close.start(50);
    t.start();
    MediaDialogs::RunPrintDialog(printer, &window);
    Print("print_dialog_ms", t.nsecsElapsed() / 1e6);
    Settle(200);
    const qint64 dialogStall = probe.Stop();
    Print("print_dialog_stall_ms", double(dialogStall));
    Print("gui_max_stall_ms", double(std::max(mediumStall, dialogStall)));
}

} // namespace

// Qt's name of the kind of `file` when the decoder process decodes it.
QByteArray InProcessFormat(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const PictureWeight::Kind kind = PictureWeight::KindOf(in.peek(16), file);
    if (kind == PictureWeight::Kind::Jpeg || kind == PictureWeight::Kind::None)
        return {};
    return PictureWeight::FormatName(kind);
}

int main(int argc, char* argv[])
{
    const bool windowOnly = qEnvironmentVariableIsSet("VIEW_BENCH_WINDOW_ONLY");
    // The window keeps its preferences and cache in a folder of its own.
    QTemporaryDir config(QDir::tempPath() + QStringLiteral("/varobench-view-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (config.path() + QStringLiteral("/data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: view FILE...\n");
        return 2;
    }
    if (qEnvironmentVariableIsSet("VIEW_BENCH_MEDIUM")) {
        QDir().mkpath(config.path() + QStringLiteral("/Varolune"));
        VaroThumbCache::CreateDB(config.path() + QStringLiteral("/Varolune/Thumbnail Cache.rsd"));
        VaroGlobals::SetPrefDefaults();
        Varolune window;
        window.resize(1600, 1000);
        window.show();
        // The start-up's own work (the media components' check loads the
        // GStreamer plug-ins, holding the loader's lock) is over first.
        Settle(5000);
        MediumFigures(window, files, qEnvironmentVariable("VIEW_BENCH_MEDIUM"));
        // Whatever still waits on the medium is let go, not waited for.
        std::fflush(stdout);
        _exit(0);
    }
    RadPicView view;
    view.resize(1600, 1000);
    view.show();
    PictureLoader loader;
    app.processEvents();
    const double baseline = StatusMb("VmRSS:");
    double largestMb = 0;
    for (const QString& file : windowOnly ? QStringList() : files) {
        std::printf("file: %s\n", qPrintable(file));
        std::vector<double> fit, full, steps;
        QSize size;
        for (int i = 0; i < 5; ++i)
            fit.push_back(Open(loader, view, file, true));
        for (int i = 0; i < 5; ++i)
            full.push_back(Open(loader, view, file, false));
        size = view.PictureSize();
        for (const char* label : {"25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%", "250%",
                                  "300%", "350%", "400%"}) {
            QElapsedTimer t;
            t.start();
            view.SetZoom(*ViewLayout::ZoomPercent(QString::fromLatin1(label)));
            view.repaint();
            steps.push_back(t.nsecsElapsed() / 1e6);
        }
        // The decoder alone, on this thread, for comparison with the opens.
        std::vector<double> decodeFit, decodeFull;
        for (int i = 0; i < 5; ++i) {
            if (const int pause = qEnvironmentVariableIntValue("VIEW_BENCH_PAUSE_MS"))
                QThread::msleep(pause);
            QElapsedTimer t;
            t.start();
            DecodedPicture p = PictureDecoder::Decode(file, view.size());
            decodeFit.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            p = PictureDecoder::Decode(file);
            decodeFull.push_back(t.nsecsElapsed() / 1e6);
        }
        Print("decode_fit_ms", Median(decodeFit));
        Print("decode_full_ms", Median(decodeFull));
        // A kind the decoder process decodes: the same readers run here, for
        // comparison.
        const QByteArray format = InProcessFormat(file);
        if (!format.isEmpty()) {
            std::vector<double> hereFit, hereFull;
            for (int i = 0; i < 5; ++i) {
                QFile in(file);
                in.open(QIODevice::ReadOnly);
                QElapsedTimer t;
                t.start();
                DecodedPicture p = DecoderChild::DecodeAs(in, format, view.size(), 0);
                hereFit.push_back(t.nsecsElapsed() / 1e6);
                in.seek(0);
                t.restart();
                p = DecoderChild::DecodeAs(in, format, QSize(), 0);
                hereFull.push_back(t.nsecsElapsed() / 1e6);
            }
            Print("decode_fit_in_process_ms", Median(hereFit));
            Print("decode_full_in_process_ms", Median(hereFull));
        }
        std::printf("pixels: %d x %d\n", size.width(), size.height());
        largestMb = std::max(largestMb, double(size.width()) * size.height() * 4 / (1 << 20));
        Print("fit_ms", Median(fit));
        Print("full_ms", Median(full));
        Print("full_first_ms", full.front());
        Print("zoom_step_ms", Median(steps));
        Print("zoom_step_max_ms", *std::max_element(steps.begin(), steps.end()));
        Print("djpeg_full_ms", DjpegMs(file));
    }
    view.SetPicture(QImage());
    loader.WaitForDone();
    Print("baseline_rss_mb", baseline);
    Print("decoded_mb", largestMb);
    Print("peak_rss_mb", StatusMb("VmHWM:"));
    Print("peak_rss_bound_mb", baseline + 3 * largestMb);
    {
        QDir().mkpath(config.path() + QStringLiteral("/Varolune"));
        VaroThumbCache::CreateDB(config.path() + QStringLiteral("/Varolune/Thumbnail Cache.rsd"));
        VaroGlobals::SetPrefDefaults();
        Platform::SetAlertHook([](const Platform::AlertRecord& r) {
            std::fprintf(stderr, "alert: %s\n", qPrintable(r.message));
            return 0;
        });
        Varolune window;
        window.resize(1600, 1000);
        window.show();
        Settle(200);
        for (const QString& file : files) {
            std::printf("window: %s\n", qPrintable(file));
            WindowFigures(window, QFileInfo(file).absoluteFilePath(), config.path());
        }
    }
    return 0;
}
