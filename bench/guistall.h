#pragma once
// The longest time the GUI thread went without running its event loop while
// something ran (gui_max_stall_ms): a timer asks to tick every millisecond,
// and the probe keeps the largest gap between two ticks.
#include <QElapsedTimer>
#include <QTimer>

class GuiStallProbe
{
public:
    GuiStallProbe()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { Mark(); });
    }

    void Start()
    {
        m_max = 0;
        m_gap.start();
        m_tick.start();
    }

    // The largest gap since Start, the one still open included.
    qint64 Stop()
    {
        Mark();
        m_tick.stop();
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
