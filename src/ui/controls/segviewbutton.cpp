/*
 * Implements the picture button: the mouse events keep Pressed and MouseIn, paintEvent picks
 * PressedPicture or NormalPicture from them, and Update repaints at once. A push button claims a
 * left press and raises Action only on a left release over itself; a toggle flips Pressed and
 * raises Action on the press and never claims it. Event_Open runs once, on first show unless the
 * window called it earlier.
 */
#include "ui/controls/segviewbutton.h"

#include <QMouseEvent>
#include <QPainter>

SegViewButton::SegViewButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void SegViewButton::Update()
{
    repaint();
}

void SegViewButton::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    Q_EMIT Open();
    Update();
}

void SegViewButton::paintEvent(QPaintEvent*)
{
    // A toggle shows its on picture whatever the pointer does; a push button shows its pressed
    // picture only while Pressed and MouseIn are both set.
    const bool showPressed = Type == 1 ? Pressed : (Pressed && MouseIn);
    const QPixmap& picture = showPressed ? PressedPicture : NormalPicture;
    // With no picture set nothing at all is drawn.
    if (picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture);
}

void SegViewButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Event_Open();
}

bool SegViewButton::Inside(const QPoint& pos) const
{
    return pos.x() > 0 && pos.x() < width() && pos.y() > 0 && pos.y() < height();
}

void SegViewButton::mousePressEvent(QMouseEvent* event)
{
    // Cleared first so a right press, a disabled press or a toggle press leaves no earlier claim
    // for a release to act on.
    m_claimed = false;
    if (event->button() != Qt::LeftButton)
        return;
    MouseIn = true;
    if (!isEnabled())
        return;
    if (Type == 1) {
        // A toggle acts on the press; its release is not handled.
        if (Inside(event->position().toPoint())) {
            Pressed = !Pressed;
            Update();
            Q_EMIT Action();
        }
        return;
    }
    Pressed = true;
    Update();
    m_claimed = true;
}

void SegViewButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_claimed || event->button() != Qt::LeftButton)
        return;
    m_claimed = false;
    // A disabled push button's release does not clear Pressed.
    if (Type != 0 || !isEnabled())
        return;
    Pressed = false;
    Update();
    if (Inside(event->position().toPoint()))
        Q_EMIT Action();
}

void SegViewButton::mouseMoveEvent(QMouseEvent* event)
{
    // A move with the button held is a drag, which changes nothing.
    if (event->buttons() == Qt::NoButton)
        MouseIn = true;
}

void SegViewButton::enterEvent(QEnterEvent*)
{
    MouseIn = true;
}

void SegViewButton::leaveEvent(QEvent*)
{
    MouseIn = false;
}
