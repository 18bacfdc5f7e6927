// The effects window benchmark on a 50-megapixel photo: opening it, Save
// Final As, a copy and a paste, slider steps at 50 % zoom, a very large
// paste, and under X a paste of a PNG another program offers and copies
// made in turn by two windows.
#include "effects_editor.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/picturesaver.h"
#include "guistall.h"
#include "xserverwatch.h"
#include "ui/controls/radslider.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>

namespace EffectsEditorBench {

// Opening, saving and pasting a 50-megapixel photo, each watched by the probe
// from the command until the window is idle again and has painted.
void LargePhoto(const QTemporaryDir& dir, QSize size, QSize huge, const QString& rootShot)
{
    const QString photo = dir.filePath(QStringLiteral("large.jpg"));
    const QImage picture = MakePhoto(size);
    picture.save(photo, "JPEG", 90);
    Print("large_photo_megapixels", size.width() * double(size.height()) / 1e6, "MP");
    GuiStallProbe probe;
    QElapsedTimer t;
    // The GUI thread's own work in its slowest event: on a loaded machine a
    // stall can be a wait for a processor, not work.
    auto* app = static_cast<TimedApp*>(qApp);
    const auto cpu = [app](const char* phase) {
        Print((QByteArray("gui_most_cpu_in_one_event_ms_") + phase).constData(), app->maxCpuNs / 1e6, "ms");
        app->maxCpuNs = 0;
    };

    auto* w = new ImgEffectsWin;
    app->maxCpuNs = 0;
    probe.Start();
    t.start();
    w->OpenPicture(photo);
    w->show();
    if (!rootShot.isEmpty()) {
        // The X server's screen while the picture decodes, wheel turning.
        Pause(250);
        QProcess::startDetached(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), rootShot});
    }
    WaitRender(*w);
    const qint64 openMs = t.elapsed();
    Pause(300);
    Print("gui_max_stall_ms_open", double(probe.Stop()), "ms");
    Print("open_total_ms", double(openMs), "ms");
    cpu("open");

    w->MenuItem(QStringLiteral("IEAddEffInvert"))->trigger();
    WaitRender(*w);
    for (const char* suffix : {"png", "jpg"}) {
        const QString target = dir.filePath(QStringLiteral("final.") + QLatin1String(suffix));
        app->maxCpuNs = 0;
        PictureSaver::SetChooseHook([target](const QString&) { return target; });
        probe.Start();
        t.restart();
        w->FileSaveFinalAs()->trigger();
        WaitRender(*w);
        const qint64 saveMs = t.elapsed();
        Pause(100);
        const QByteArray name = QByteArray("gui_max_stall_ms_save_") + suffix;
        Print(name.constData(), double(probe.Stop()), "ms");
        Print((QByteArray("save_total_ms_") + suffix).constData(), double(saveMs), "ms");
        cpu((QByteArray("save_") + suffix).constData());
    }

    // Copy, and another program taking it: the PNG it is offered is made on
    // a worker, so handing it over is a copy of bytes.
    QGuiApplication::clipboard()->clear();
    app->maxCpuNs = 0;
    probe.Start();
    t.restart();
    w->EditCopy()->trigger();
    Print("copy_on_clipboard_ms", double(t.elapsed()), "ms");
    const auto offered = [] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("image/png"));
    };
    while (!offered())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qsizetype pngBytes = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")).size();
    const qint64 copyMs = t.elapsed();
    Pause(100);
    Print("gui_max_stall_ms_copy", double(probe.Stop()), "ms");
    Print("copy_total_ms", double(copyMs), "ms");
    Print("copy_png_mb", pngBytes / 1e6, "MB");
    cpu("copy");

    QGuiApplication::clipboard()->setImage(picture);
    app->maxCpuNs = 0;
    probe.Start();
    t.restart();
    w->EditPaste()->trigger();
    WaitRender(*w);
    const qint64 pasteMs = t.elapsed();
    Pause(300);
    Print("gui_max_stall_ms_paste", double(probe.Stop()), "ms");
    Print("paste_total_ms", double(pasteMs), "ms");
    cpu("paste");
    QGuiApplication::clipboard()->clear();

    // A slider step tuned at 50 %: the preview is drawn scaled while the
    // steps render.
    w->MenuItem(QStringLiteral("IEAddEffLevels"))->trigger();
    WaitRender(*w);
    w->IEZoom50()->trigger();
    w->listUsed->SelectRow(1);
    Pause(300);
    app->maxCpuNs = 0;
    probe.Start();
    t.restart();
    for (int v = 10; v <= 40; v += 10) {
        w->slidBrightness->setValue(v);
        Pause(150);
    }
    WaitRender(*w);
    const qint64 tuneMs = t.elapsed();
    Pause(300);
    Print("gui_max_stall_ms_tune_50pct", double(probe.Stop()), "ms");
    Print("tune_50pct_total_ms", double(tuneMs), "ms");
    cpu("tune_50pct");

    if (!huge.isEmpty()) {
        // A very large picture pasted, shown at 50 % while both steps render.
        {
            QImage big(huge, QImage::Format_RGB32);
            QPainter p(&big);
            QLinearGradient g(0, 0, huge.width(), huge.height());
            g.setColorAt(0, QColor(10, 80, 200));
            g.setColorAt(1, QColor(230, 180, 40));
            p.fillRect(big.rect(), g);
            p.end();
            QGuiApplication::clipboard()->setImage(big);
        }
        Print("huge_paste_megapixels", huge.width() * double(huge.height()) / 1e6, "MP");
        app->maxCpuNs = 0;
        probe.Start();
        t.restart();
        w->EditPaste()->trigger();
        WaitRender(*w);
        const qint64 hugeMs = t.elapsed();
        Pause(500);
        Print("gui_max_stall_ms_paste_huge_50pct", double(probe.Stop()), "ms");
        Print("paste_huge_total_ms", double(hugeMs), "ms");
        cpu("paste_huge");
        QGuiApplication::clipboard()->clear();
    }

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A PNG of about 100 MB offered by another process (this program in
        // its --offer mode), pasted.
        const QString png = dir.filePath(QStringLiteral("offered.png"));
        {
            QImage noise(5800, 5800, QImage::Format_RGB32);
            QRandomGenerator rng(11);
            for (int y = 0; y < noise.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x)
                    line[x] = rng.generate() | 0xff000000u;
            }
            noise.save(png, "PNG", 100);
        }
        Print("offered_png_mb", QFileInfo(png).size() / 1e6, "MB");
        // Two kinds of other program: xclip hands its bytes over in pieces of
        // about a megabyte, as most programs do; another Qt program in pieces
        // of the largest request the X server takes (16 MB), and the server
        // answers nobody while it moves one.
        struct Other {
            const char* name;
            QString program;
            QStringList arguments;
        };
        const Other others[] = {
            {"xclip", QStringLiteral("xclip"),
             {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
              QStringLiteral("image/png"), QStringLiteral("-i"), png}},
            {"qt", QCoreApplication::applicationFilePath(), {QStringLiteral("--offer"), png}},
        };
        for (const Other& other : others) {
            QProcess offer;
            offer.setStandardOutputFile(QProcess::nullDevice());
            offer.setStandardErrorFile(QProcess::nullDevice());
            offer.start(other.program, other.arguments);
            if (!offer.waitForStarted()) {
                std::printf("(%s could not be started)\n", other.name);
                continue;
            }
            const auto othersPng = [] {
                const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
                return !QGuiApplication::clipboard()->ownsClipboard() && mime
                    && mime->formats().contains(QStringLiteral("image/png"));
            };
            while (!othersPng())
                Pause(200);
            app->maxCpuNs = 0;
            XServerWatch server;
            probe.Start();
            t.restart();
            w->EditPaste()->trigger();
            WaitRender(*w);
            const qint64 otherMs = t.elapsed();
            Pause(300);
            const QByteArray tag = QByteArray("[") + other.name + "]";
            Print(("gui_max_stall_ms_paste_other_program" + tag).constData(), double(probe.Stop()), "ms");
            Print(("x_server_max_round_trip_ms_paste_other_program" + tag).constData(), double(server.Stop()), "ms");
            Print(("paste_other_program_total_ms" + tag).constData(), double(otherMs), "ms");
            cpu(("paste_other_program" + tag).constData());
            offer.kill();
            offer.waitForFinished();
        }

        // Two windows copying in turn, the large one first: what another
        // program reads 1 s and 10 s later (xclip), and a paste in the
        // window right after its copy.
        auto* small = new ImgEffectsWin;
        const QString smallFile = dir.filePath(QStringLiteral("small.png"));
        MakePhoto(QSize(640, 400)).save(smallFile);
        small->OpenPicture(smallFile);
        WaitRender(*small);
        probe.Start();
        w->EditCopy()->trigger();
        Pause(500);
        small->EditCopy()->trigger();
        small->EditPaste()->trigger();
        WaitRender(*small);
        Print("paste_right_after_copy_is_the_copy",
              small->Chain()->Picture(0).size() == QSize(640, 400) ? 1 : 0, "");
        const auto otherReads = [] {
            QProcess xclip;
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QStringLiteral("image/png")});
            while (xclip.state() != QProcess::NotRunning)
                Pause(5);
            return QImage::fromData(xclip.readAllStandardOutput()).size();
        };
        for (int wait : {1000, 9000}) {
            Pause(wait);
            const QSize read = otherReads();
            std::printf("xclip_reads_after_%s: %dx%d\n", wait == 1000 ? "1s" : "10s", read.width(), read.height());
        }
        Print("gui_max_stall_ms_copies_in_turn", double(probe.Stop()), "ms");
        small->setWindowModified(false);
        small->close();
    }
    w->setWindowModified(false);
    w->close();
}

} // namespace EffectsEditorBench
