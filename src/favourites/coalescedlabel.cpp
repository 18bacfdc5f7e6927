/*
 * Keeps one helper per label, as its child, that throttles text: a text arriving within FrameMs of
 * the last shown one waits on a single-shot timer, which then shows only the latest.
 */
#include "favourites/coalescedlabel.h"

#include <QLabel>

CoalescedLabel* CoalescedLabel::Of(QLabel* label)
{
    if (auto* existing = label->findChild<CoalescedLabel*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new CoalescedLabel(label);
}

CoalescedLabel::CoalescedLabel(QLabel* label)
    : QObject(label)
    , m_label(label)
{
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, [this] { Show(m_waiting); });
}

void CoalescedLabel::ShowSoon(const QString& text)
{
    m_waiting = text;
    if (m_frame.isActive())
        return;
    // A label never shown yet counts as a frame old, so its first text appears at once.
    const qint64 since = m_shown.isValid() ? m_shown.elapsed() : FrameMs;
    if (since >= FrameMs)
        Show(text);
    else
        m_frame.start(int(FrameMs - since));
}

void CoalescedLabel::ShowNow(const QString& text)
{
    m_frame.stop();
    Show(text);
}

void CoalescedLabel::Show(const QString& text)
{
    m_label->setText(text);
    m_shown.start();
}
