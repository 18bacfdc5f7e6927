#pragma once
// The longest time the GUI thread went without running its event loop
// (gui_max_stall_ms; 50 ms is the bound a window must keep): a timer on the
// GUI thread asks to tick every millisecond, and the probe keeps the largest
// gap between two ticks, the one still open included. Shared by every
// benchmark that drives the window.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

class GuiStallProbe {
public:
    GuiStallProbe()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { Mark(); });
        Start();
    }

    // Starts a new measurement.
    void Start()
    {
        m_max = 0;
        m_gap.start();
        m_tick.start();
    }

    // Ends the measurement and gives its largest gap.
    qint64 Stop()
    {
        Mark();
        m_tick.stop();
        return m_max;
    }

    // The largest gap so far, the one under way included.
    qint64 MaxStallMs()
    {
        if (m_tick.isActive())
            Mark();
        return m_max;
    }

private:
    void Mark()
    {
        m_max = qMax(m_max, m_gap.elapsed());
        m_gap.restart();
    }

    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_max = 0;
};
