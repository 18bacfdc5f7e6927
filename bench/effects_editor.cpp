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
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
// The close tests' main window, from tests/effects/editor.
#include "effects/editor/quitdriver.h"
#include "platform/alerts.h"
#include "guistall.h"
#include "xserverwatch.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QListWidget>
#include <QMouseEvent>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

void Print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A photo-like picture: smooth gradients, a few shapes and grain.
QImage MakePhoto(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(0.6, QColor(220, 200, 160));
    sky.setColorAt(1, QColor(60, 90, 40));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(240, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.height() / 10, size.height() / 10);
    p.setBrush(QColor(40, 60, 30));
    p.drawRect(0, size.height() * 2 / 3, size.width(), size.height() / 3);
    p.end();
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                           qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

// CPU time of the calling thread: the work done, without the time other
// threads and programs held the processor.
qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Times every event the GUI thread handles, to name the slowest one.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = ThreadCpuNs();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const bool r = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        maxCpuNs = qMax(maxCpuNs, ThreadCpuNs() - cpu0);
        if (qEnvironmentVariableIsSet("VARO_BENCH_TRACE") && ns > 15000000)
            std::printf("  slow event: %s %d %.1f ms\n", name.constData(), type, ns / 1e6);
        if (ns > slowestNs) {
            slowestNs = ns;
            slowest = name + " event " + QByteArray::number(type);
        }
        --m_depth;
        return r;
    }
    qint64 slowestNs = 0;
    qint64 maxCpuNs = 0;
    QByteArray slowest;

private:
    int m_depth = 0;
};

void WaitRender(ImgEffectsWin& w)
{
    while (w.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void Pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, ms - int(t.elapsed()));
}

// Closing a window that holds a very large paste and a chain of three at
// 50 % ("Don't Save"), once idle and once while a step renders, watched by the
// probe from the close until the window is gone and a little after.
void CloseHuge(const QTemporaryDir& dir, QSize huge)
{
    const QString file = dir.filePath(QStringLiteral("close.png"));
    MakePhoto(QSize(640, 400)).save(file);
    GuiStallProbe probe;
    auto* app = static_cast<TimedApp*>(qApp);
    Platform::SetAlertHook([](const Platform::AlertRecord&) { return 1; });
    for (const bool rendering : {false, true}) {
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->OpenPicture(file);
        w->show();
        WaitRender(*w);
        for (const char* item : {"IEAddEffTwirl", "IEAddEffWave", "IEAddEffBlur"}) {
            w->MenuItem(QString::fromLatin1(item))->trigger();
            WaitRender(*w);
        }
        w->IEZoom50()->trigger();
        {
            QImage big(huge, QImage::Format_RGB32);
            big.fill(QColor(90, 140, 60));
            QGuiApplication::clipboard()->setImage(big);
        }
        w->EditPaste()->trigger();
        WaitRender(*w);
        QGuiApplication::clipboard()->clear();
        if (rendering) {
            w->listUsed->SelectRow(0);
            w->slidTwirl->setValue(200);
            Pause(300);
        }
        Pause(300);
        app->maxCpuNs = 0;
        const bool wasRendering = w->Rendering();
        probe.Start();
        QElapsedTimer t;
        t.start();
        w->close();
        while (w)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 closeMs = t.elapsed();
        Pause(500);
        const char* phase = rendering ? "close_rendering" : "close_idle";
        Print((QByteArray("gui_max_stall_ms_") + phase).constData(), double(probe.Stop()), "ms");
        Print((QByteArray("") + phase + "_total_ms").constData(), double(closeMs), "ms");
        Print((QByteArray("gui_most_cpu_in_one_event_ms_") + phase).constData(), app->maxCpuNs / 1e6, "ms");
        if (rendering && !wasRendering)
            std::printf("(the render had ended before the close)\n");
    }
    Platform::SetAlertHook({});
}

// A very large picture that is not 32-bit (grey, as a scan) pasted as the
// PNG another program would offer, while the user clicks rows of another
// window's list and the effects window's preview is drawn scaled: the
// picture becomes the chain's 32-bit one on workers, and nothing the windows
// draw may wait for that.
void GreyPaste(QSize size)
{
    QByteArray png;
    {
        QImage grey(size, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            uchar* line = grey.scanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                line[x] = uchar((x / 64 + y / 64) * 3);
        }
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(1);
        writer.write(grey);
    }
    Print("grey_paste_megapixels", size.width() * double(size.height()) / 1e6, "MP");
    QListWidget list;
    for (int i = 0; i < 300; ++i)
        list.addItem(QStringLiteral("Picture %1.jpg").arg(i));
    list.resize(300, 500);
    list.show();
    ImgEffectsWin w;
    QImage start(1600, 1200, QImage::Format_RGB32);
    start.fill(QColor(120, 90, 60));
    QGuiApplication::clipboard()->setImage(start);
    w.EditPaste()->trigger();
    WaitRender(w);
    w.show();
    w.IEZoom50()->trigger();
    Pause(300);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    png.clear();
    QGuiApplication::clipboard()->setMimeData(mime);
    // A click on a row every 100 ms, the preview drawn anew every 50 ms.
    int row = 0;
    QTimer clicks;
    clicks.setInterval(100);
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        const QRect at = list.visualItemRect(list.item(row++ % 20));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at.center(), list.viewport()->mapToGlobal(at.center()), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list.viewport(), &click);
        }
    });
    QTimer draws;
    draws.setInterval(50);
    QObject::connect(&draws, &QTimer::timeout, [&] { w.zoomPic->update(); });
    auto* app = static_cast<TimedApp*>(qApp);
    app->maxCpuNs = 0;
    GuiStallProbe probe;
    probe.Start();
    QElapsedTimer t;
    t.start();
    clicks.start();
    draws.start();
    w.EditPaste()->trigger();
    WaitRender(w);
    const qint64 pasteMs = t.elapsed();
    Pause(500);
    clicks.stop();
    draws.stop();
    Print("gui_max_stall_ms_paste_grey", double(probe.Stop()), "ms");
    Print("paste_grey_total_ms", double(pasteMs), "ms");
    Print("gui_most_cpu_in_one_event_ms_paste_grey", app->maxCpuNs / 1e6, "ms");
    if (w.Chain()->Picture(0).size() != size)
        std::printf("(the grey picture was not pasted)\n");
    QGuiApplication::clipboard()->clear();
    w.setWindowModified(false);
}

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

int Walk(QApplication& app, const QString& kind)
{
    QTemporaryDir dir;
    const bool render = kind == QLatin1String("render");
    QImage photo = MakePhoto(render ? QSize(6000, 4500) : QSize(800, 600));
    if (kind == QLatin1String("save")) {
        photo = QImage(5000, 4000, QImage::Format_RGB32);
        QRandomGenerator rng(5);
        for (int y = 0; y < photo.height(); ++y)
            rng.fillRange(reinterpret_cast<quint32*>(photo.scanLine(y)), photo.width());
    }
    const QString file = dir.filePath(QStringLiteral("walk.png"));
    photo.save(file);
    // Closing it ends the run, as closing the program's main window does.
    TestUtils::QuitMainWindow main;
    main.setWindowTitle(QStringLiteral("Main window"));
    main.setGeometry(900, 50, 300, 200);
    main.show();
    auto* w = new ImgEffectsWin;
    w->OpenPicture(file);
    w->setGeometry(20, 20, 820, 600);
    w->show();
    WaitRender(*w);
    w->MenuItem(QStringLiteral("IEAddEffInvert"))->trigger();
    WaitRender(*w);
    if (render)
        QTimer::singleShot(3000, w, [w] { w->MenuItem(QStringLiteral("IEAddEffTwirl"))->trigger(); });
    const int rc = app.exec();
    std::printf("ended: %d\n", rc);
    for (const QFileInfo& saved : QDir(dir.path()).entryInfoList(QDir::Files))
        std::printf("file: %s %lld bytes\n", qPrintable(saved.fileName()), saved.size());
    std::fflush(stdout);
    return rc;
}

// --offer FILE: owns the clipboard with FILE's bytes as image/png until
// another program takes it or this one is killed.
int Offer(int argc, char* argv[], const QString& file)
{
    QGuiApplication app(argc, argv);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), in.readAll());
    QGuiApplication::clipboard()->setMimeData(mime);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &app, [] {
        if (!QGuiApplication::clipboard()->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}

} // namespace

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
