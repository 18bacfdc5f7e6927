// The effects window benchmark with very large pictures: the close of a
// window holding a very large paste, idle and while it renders, and a very
// large grey picture pasted while the user clicks in another window.
#include "effects_editor.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "guistall.h"
#include "platform/alerts.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace EffectsEditorBench {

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

} // namespace EffectsEditorBench
