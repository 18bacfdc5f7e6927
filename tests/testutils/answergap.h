#pragma once
// How long the window's thread went at most without answering, from now on:
// a 1 ms timer on it notes the longest gap between its ticks.
//
//     TestUtils::AnswerGap gap;
//     ... code that must not hold the window ...
//     QVERIFY(gap.Longest() < 1000);
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace TestUtils {

class AnswerGap {
public:
    AnswerGap()
    {
        m_gap.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_gap.restart()); });
        m_tick.start(1);
    }
    // The gap still open counts too.
    qint64 Longest() const { return std::max(m_longest, m_gap.elapsed()); }

private:
    QElapsedTimer m_gap;
    QTimer m_tick;
    qint64 m_longest = 0;
};

} // namespace TestUtils
