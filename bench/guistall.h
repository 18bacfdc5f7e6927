#pragma once
// The GUI thread's longest stall: a timer that ticks every millisecond; the
// longest gap between two ticks (or from the last tick to Stop()) is the
// longest time the event loop did not run (gui_max_stall_ms).
#include <QElapsedTimer>
#include <QTimer>

class GuiStallProbe {
public:
    GuiStallProbe()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_maxMs = qMax(m_maxMs, m_gap.elapsed());
            m_gap.restart();
        });
    }
    void Start()
    {
        m_maxMs = 0;
        m_gap.start();
        m_tick.start();
    }
    qint64 Stop()
    {
        m_maxMs = qMax(m_maxMs, m_gap.elapsed());
        m_tick.stop();
        return m_maxMs;
    }
    qint64 MaxStallMs() const { return m_maxMs; }

private:
    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_maxMs = 0;
};
