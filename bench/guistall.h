#pragma once
// The longest time the GUI thread went without running its event loop while
// a probe lived: a timer on the GUI thread that should tick every millisecond
// notes the largest gap between its ticks (gui_max_stall_ms; 50 ms is the
// bound a window must keep).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

class GuiStallProbe {
public:
    GuiStallProbe()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { Note(); });
        m_gap.start();
        m_tick.start();
    }
    // The largest gap so far, the one under way included.
    qint64 MaxStallMs()
    {
        Note();
        return m_max;
    }

private:
    void Note()
    {
        m_max = qMax(m_max, m_gap.elapsed());
        m_gap.restart();
    }

    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_max = 0;
};
