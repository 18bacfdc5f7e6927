// The effects window benchmark's shared pieces: its figures printed, the
// photo-like picture it works on, the application that times each event
// of the GUI thread, and waits that keep the event loop running.
#include "effects_editor.h"

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>

namespace EffectsEditorBench {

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

bool TimedApp::notify(QObject* receiver, QEvent* event)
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

} // namespace EffectsEditorBench
