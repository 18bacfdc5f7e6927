#pragma once
// The longest time the GUI thread went without running its event loop
// (gui_max_stall_ms; 50 ms is the bound a window must keep): a timer on the
// GUI thread asks to tick every millisecond, and the probe keeps the largest
// gap between two ticks, the one still open included. Shared by every
// benchmark that drives the window, and by the tests that hold the window to
// a bound.
//
// On a busy machine a gap also holds the time the thread waited for a
// processor, which says nothing of the window's code. Asked to, the probe
// also keeps, for each gap, the part the thread was blocked (neither running
// nor waiting to run: in a read that does not return, a lock, a sleep), from
// the kernel's account of the thread (/proc/thread-self/schedstat): a window
// held by a disk or share is blocked for the whole hold, however busy the
// machine, while a free one blocks only between its ticks.
#include "testutils/threadtimes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

class GuiStallProbe {
public:
    enum class Count { Gaps, GapsAndBlocked };

    explicit GuiStallProbe(Count count = Count::Gaps)
        : m_countBlocked(count == Count::GapsAndBlocked)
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
        m_maxBlockedNs = 0;
        m_gap.start();
        m_lastScheduled = Scheduled();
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

    // The longest the thread was blocked within one gap (Count::GapsAndBlocked).
    qint64 MaxBlockedMs()
    {
        if (m_tick.isActive())
            Mark();
        return m_maxBlockedNs / 1000000;
    }

private:
    // Nanoseconds the calling thread ran and waited to run, so far; 0 where
    // the kernel does not say.
    qint64 Scheduled() const
    {
        if (!m_countBlocked)
            return 0;
        const ThreadTimes::Times times = ThreadTimes::ThisThread();
        return times.ran + times.waited;
    }

    void Mark()
    {
        const qint64 gapNs = m_gap.nsecsElapsed();
        m_max = qMax(m_max, gapNs / 1000000);
        m_gap.restart();
        if (m_countBlocked) {
            const qint64 scheduled = Scheduled();
            m_maxBlockedNs = qMax(m_maxBlockedNs, gapNs - (scheduled - m_lastScheduled));
            m_lastScheduled = scheduled;
        }
    }

    QTimer m_tick;
    QElapsedTimer m_gap;
    qint64 m_max = 0;
    const bool m_countBlocked;
    qint64 m_lastScheduled = 0;
    qint64 m_maxBlockedNs = 0;
};
