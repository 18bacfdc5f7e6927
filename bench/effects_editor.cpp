// Benchmark of the image effects window on a large photo: builds a chain of
// four effects on a synthetic 15-megapixel JPEG, then tunes the first step's
// sliders the way a user does (a value every 150 ms, then one more) while a
// 1-ms timer watches the GUI thread. The longest gap between two of its ticks
// is the longest time the window did not answer.
// On a machine busy with other work that gap includes the time the GUI
// thread waited for a processor, so the processor time of the slowest event
// is printed too: that is the window's own work.
//
//   effects_editor [--size WxH] [--shot FILE.png]
//
// --shot saves the window with its chain of four, and FILE-busy.png while a
// step renders.
//
// Prints one figure a line as "name: value".
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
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

// Watches the GUI thread: the longest gap between two ticks of a 1-ms timer.
class Watch : public QObject {
public:
    Watch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
    }
    void Start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double LongestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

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
    while (w.Rendering())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void Pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, ms - int(t.elapsed()));
}

} // namespace

int main(int argc, char* argv[])
{
    TimedApp app(argc, argv);
    QSize size(4480, 3360);
    QString shot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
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
    Print("open_ms", t.elapsed(), "ms");
    w.show();
    Pause(200);

    Watch watch;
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
    Print("build_chain_longest_gui_block_ms", watch.LongestMs(), "ms");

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
    Print("tune_longest_gui_block_ms", watch.LongestMs(), "ms");
    Print("tune_slowest_event_ms", app.slowestNs / 1e6, "ms");
    Print("tune_most_gui_cpu_in_one_event_ms", app.maxCpuNs / 1e6, "ms");
    std::printf("tune_slowest_event: %s\n", app.slowest.constData());

    if (!shot.isEmpty()) {
        w.resize(1000, 700);
        w.listUsed->SelectRow(2);
        w.IEZoom50()->trigger();
        Pause(500);
        w.grab().save(shot);
    }
    return 0;
}
