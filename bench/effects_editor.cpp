// Benchmark of the image effects window on a large photo: builds a chain of
// four effects on a synthetic 15-megapixel JPEG, then tunes the first step's
// sliders the way a user does (a value every 150 ms, then one more) while a
// 1-ms timer watches the GUI thread. The longest gap between two of its ticks
// is the longest time the window did not answer.
// Then, on a 50-megapixel photo, the same probe watches opening it, Save
// Final As to PNG and to JPEG, a copy and a paste, slider steps at 50 %
// zoom, a paste of a 256-megapixel picture (--huge) shown at 50 % and the
// close of a window holding one (idle and while it renders), a paste of a
// 16000x16000 grey PNG (--grey) while the user clicks in another window's
// list, and,
// under X, a paste of a 100 MB PNG that another process offers
// (gui_max_stall_ms_*), xclip and another Qt program, with the X server's
// own longest round trip meanwhile.
// On a machine busy with other work that gap includes the time the GUI
// thread waited for a processor, so the processor time of the slowest event
// is printed too: that is the window's own work.
//
//   effects_editor [--size WxH] [--large WxH] [--huge WxH] [--grey WxH] [--shot FILE.png]
//                  [--root-shot FILE.png]
//
// --shot saves the window with its chain of four, and FILE-busy.png while a
// step renders. --root-shot takes the X screen (import) while the large
// photo decodes.
//
// --walk paste|render|save leaves the windows to be driven by hand (under X):
// an effects window on a photo with Invert (render: a large photo, Twirl
// added after 3 s; save: a picture whose PNG takes seconds to write) and a
// main window that ends the run, as the program's does, once the windows that
// ask before Quit have closed. "ended" is printed when the run ends.
//
// Prints one figure a line as "name: value".
#include "effects_editor.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "guistall.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"

#include <QElapsedTimer>
#include <QMenu>
#include <cstdio>

using namespace EffectsEditorBench;

int main(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--offer")
            return Offer(argc, argv, QString::fromLocal8Bit(argv[i + 1]));
    TimedApp app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--walk")
            return Walk(app, QString::fromLocal8Bit(argv[i + 1]));
    QSize size(4480, 3360);
    QSize large(8192, 6144);
    QSize huge(16000, 16000);
    QSize grey(16000, 16000);
    QString shot;
    QString rootShot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--large") && i + 1 < args.size()) {
            // 0x0 leaves the large photo out.
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            large = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--huge") && i + 1 < args.size()) {
            // 0x0 leaves the very large paste out.
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            huge = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--grey") && i + 1 < args.size()) {
            // 0x0 leaves the grey paste out.
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            grey = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--root-shot") && i + 1 < args.size()) {
            rootShot = args.at(++i);
        } else if (args.at(i) == QLatin1String("--shot") && i + 1 < args.size()) {
            shot = args.at(++i);
        }
    }
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    MakePhoto(size).save(photo, "JPEG", 90);
    Print("photo_megapixels", size.width() * double(size.height()) / 1e6, "MP");

    ImgEffectsWin w;
    QElapsedTimer t;
    t.start();
    w.OpenPicture(photo);
    WaitRender(w);
    Print("open_ms", t.elapsed(), "ms");
    w.show();
    Pause(200);

    GuiStallProbe watch;
    watch.Start();
    t.restart();
    for (const char* item : {"IEAddEffLevels", "IEAddEffInvert", "IEAddEffTwirl", "IEAddEffGray"}) {
        w.MenuItem(QString::fromLatin1(item))->trigger();
        WaitRender(w);
    }
    w.listUsed->SelectRow(2);
    w.slidTwirl->setValue(120);
    if (!shot.isEmpty()) {
        // The window while the Twirl renders: wheel, status and the bar on its row.
        Pause(600);
        w.grab().save(QString(shot).replace(QLatin1String(".png"), QLatin1String("-busy.png")));
    }
    WaitRender(w);
    Print("build_chain_ms", t.elapsed(), "ms");
    Print("build_chain_longest_gui_block_ms", double(watch.Stop()), "ms");

    if (qEnvironmentVariableIsSet("VARO_BENCH_TRACE")) {
        for (QWidget* part : {static_cast<QWidget*>(w.zoomPic), static_cast<QWidget*>(w.listUsed),
                              static_cast<QWidget*>(&w)}) {
            QElapsedTimer r;
            r.start();
            part->repaint();
            std::printf("  repaint %s: %.1f ms\n", part->metaObject()->className(), r.nsecsElapsed() / 1e6);
        }
    }
    // Tune the Levels step: every change renders it and the three after it.
    w.listUsed->SelectRow(0);
    Pause(100);
    watch.Start();
    app.slowestNs = 0;
    app.maxCpuNs = 0;
    t.restart();
    QElapsedTimer handler;
    qint64 longestHandler = 0;
    for (int v = 10; v <= 60; v += 10) {
        handler.start();
        w.slidBrightness->setValue(v);
        longestHandler = qMax(longestHandler, handler.nsecsElapsed());
        Pause(150);
    }
    WaitRender(w);
    Print("tune_total_ms", t.elapsed(), "ms");
    Print("tune_longest_slider_handler_ms", longestHandler / 1e6, "ms");
    Print("tune_longest_gui_block_ms", double(watch.Stop()), "ms");
    Print("tune_slowest_event_ms", app.slowestNs / 1e6, "ms");
    Print("tune_most_gui_cpu_in_one_event_ms", app.maxCpuNs / 1e6, "ms");
    std::printf("tune_slowest_event: %s\n", app.slowest.constData());

    if (!large.isEmpty())
        LargePhoto(dir, large, huge, rootShot);
    if (!grey.isEmpty()) {
        GreyPaste(grey);
        // The window's pictures go on the release thread: what follows is
        // measured once they have gone.
        Pause(4000);
    }
    if (!huge.isEmpty())
        CloseHuge(dir, huge);

    if (!shot.isEmpty()) {
        w.resize(1000, 700);
        w.listUsed->SelectRow(2);
        w.IEZoom50()->trigger();
        Pause(500);
        w.grab().save(shot);
    }
    return 0;
}
