#pragma once
// gui_max_stall_ms: the longest time the GUI thread went without running its
// event loop, seen by a timer that ticks every millisecond while the probe
// runs. Shared by the benchmarks that drive the real window.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class StallProbe {
public:
    StallProbe()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_max = qMax(m_max, m_gap.elapsed());
            m_gap.restart();
        });
    }
    void Start()
    {
        m_max = 0;
        m_gap.start();
        m_tick.start();
    }
    // The longest gap since Start, the one still open included.
    qint64 Stop()
    {
        m_max = qMax(m_max, m_gap.elapsed());
        m_tick.stop();
        return m_max;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_max = 0;
};
