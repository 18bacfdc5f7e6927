/*
 * Draws Backdrop with a one-pixel rule in LineColor down its right edge, and turns left presses
 * and releases into MouseDown and MouseUp. Event_Open sets the size and the grey rule once, on
 * first show unless called earlier; Active and Disabled only swap the rule colour and repaint.
 */
#include "ui/controls/thumbtoggle.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kActiveRule(0x99, 0x99, 0x99);
const QColor kInactiveRule(0xBB, 0xBB, 0xBB);
} // namespace

ThumbToggle::ThumbToggle(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ThumbToggle::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    resize(22, 22);
    LineColor = kActiveRule;
    Q_EMIT Open();
}

void ThumbToggle::Update()
{
    repaint();
}

void ThumbToggle::Active()
{
    LineColor = kActiveRule;
    Update();
}

void ThumbToggle::Disabled()
{
    LineColor = kInactiveRule;
    Update();
}

void ThumbToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Backdrop.isNull())
        p.drawPixmap(0, 0, Backdrop);
    p.setPen(LineColor);
    p.drawLine(width() - 1, 0, width() - 1, height());
}

void ThumbToggle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Event_Open();
}

void ThumbToggle::mousePressEvent(QMouseEvent* event)
{
    // Only a left press claims, so each MouseUp follows a MouseDown.
    m_claimed = event->button() == Qt::LeftButton;
    if (m_claimed)
        Q_EMIT MouseDown();
}

void ThumbToggle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_claimed || event->button() != Qt::LeftButton)
        return;
    m_claimed = false;
    Q_EMIT MouseUp();
    // Repaints after directly connected MouseUp handlers have run, so a Backdrop they changed
    // shows at once.
    Update();
}
