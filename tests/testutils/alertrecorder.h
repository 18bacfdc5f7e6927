#pragma once
// Records every alert shown while it lives and answers each one; restores the
// real alerts when it goes out of scope.
#include "platform/alerts.h"

#include <QList>

namespace TestUtils {

class AlertRecorder {
public:
    // answer: index of the button to press in each alert (0 = default/action).
    explicit AlertRecorder(int answer = 0)
        : m_answer(answer)
    {
        Platform::SetAlertHook([this](const Platform::AlertRecord& r) {
            alerts.append(r);
            return m_answer;
        });
    }
    ~AlertRecorder() { Platform::SetAlertHook({}); }
    void SetAnswer(int answer) { m_answer = answer; }

    QList<Platform::AlertRecord> alerts;

private:
    int m_answer;
};

} // namespace TestUtils
