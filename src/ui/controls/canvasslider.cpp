/*
 * Keeps the slider's state in public fields that every paint reads, and raises ValueChanged only
 * when value differs from prevValue, the value last reported. A press jumps value to the clicked
 * spot and shows the pressed thumb. Moves follow the pointer and report on the way only with
 * LiveScroll. The release reports any change still pending and then emits MouseUp. With
 * AbortOnDragOut, leaving the control during a drag puts back the value from the press.
 */
#include "ui/controls/canvasslider.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/pictures/pictures.h"

CanvasSlider::CanvasSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CanvasSlider::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    // Without this line, the first report compares against prevValue's initial 0: a value preset
    // to 50 by direct assignment would raise ValueChanged on the first SetValue(50).
    prevValue = value;
    Q_EMIT Open();
}

void CanvasSlider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Event_Open();
}

void CanvasSlider::SetValue(int v)
{
    value = v;
    ReportIfChanged();
    RefreshSlider(false);
}

void CanvasSlider::ReportIfChanged()
{
    if (value == prevValue)
        return;
    Q_EMIT ValueChanged();
    prevValue = value;
}

void CanvasSlider::RefreshSlider(bool)
{
    // Qt repaints the whole control, so the thumb's old place is always
    // erased; the paint computes XPos and draws.
    if (isVisible())
        repaint();
}

int CanvasSlider::GetThumbWidth() const
{
    return Pictures::SliderTabSmall().width();
}

int CanvasSlider::ThumbLeft() const
{
    // The thumb's centre runs from x 9 at Minimum to x (width - 9) at Maximum.
    // An empty range puts it at the Minimum end rather than dividing by zero.
    const double range = double(Maximum) - Minimum;
    const double fraction = range == 0 ? 0.0 : (double(value) - Minimum) / range;
    // For example, width 83, an 18-pixel thumb, range 0 to 100 and value 50 give fraction 0.5,
    // centre 0.5*65+9 = 41.5, and left edge int(32.5) = 32.
    return int(fraction * (width() - 18) + 9 - 0.5 * GetThumbWidth());
}

int CanvasSlider::GetValueFromCoords(int x, int) const
{
    const int thumb = GetThumbWidth();
    const int half = int(thumb / 2.0);
    const int span = width() - thumb;
    if (Maximum == Minimum || span <= 0)
        return Minimum;
    const int pos = x - half;
    // For example, width 83 and an 18-pixel thumb give half 9 and span 65. A click at x 41 gives
    // pos 32, then 32/65*100 ≈ 49.2, which rounds to 49.
    double v = double(pos) / span * (double(Maximum) - Minimum) + Minimum;
    if (v < Minimum)
        v = Minimum;
    if (v > Maximum)
        v = Maximum;
    return qRound(v);
}

void CanvasSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap bar = Pictures::MacSliderBar();
    const QPixmap track = isEnabled() ? bar : Pictures::MacSliderBarDisabled();
    if (!track.isNull() && width() > 4)
        p.drawPixmap(QRect(2, 0, width() - 4, bar.height()), track, QRect(0, 0, bar.width(), bar.height()));
    XPos = ThumbLeft();
    const QPixmap thumb = !isEnabled() ? Pictures::SliderTabSmallDisabled()
                          : ThumbPressed ? Pictures::SliderTabSmallPressed()
                                         : Pictures::SliderTabSmall();
    p.drawPixmap(XPos, 1, thumb);
}

void CanvasSlider::mousePressEvent(QMouseEvent* event)
{
    // Records whether this press was the left button, so that moves and releases belonging to a
    // press with another button are ignored.
    m_claimed = event->button() == Qt::LeftButton;
    if (!m_claimed || !isEnabled())
        return;
    const QPoint pos = event->position().toPoint();
    // Saved so that DragOutside can restore it when the pointer leaves during an aborting drag.
    startValue = value;
    value = GetValueFromCoords(pos.x(), pos.y());
    if (LiveScroll)
        ReportIfChanged();
    ThumbPressed = true;
    RefreshSlider(false);
}

void CanvasSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_claimed || !(event->buttons() & Qt::LeftButton) || !isEnabled())
        return;
    const QPoint pos = event->position().toPoint();
    // The bounds are strict: the outermost rows and columns of pixels count as outside.
    const bool inside = pos.x() > 0 && pos.x() < width() && pos.y() > 0 && pos.y() < height();
    if (!AbortOnDragOut || inside)
        DragInside(pos.x(), pos.y());
    else
        DragOutside();
}

void CanvasSlider::DragInside(int x, int y)
{
    value = GetValueFromCoords(x, y);
    if (AbortOnDragOut) {
        ThumbPressed = true;
        // Clearing the flag lets the next move outside restore and report again.
        refreshed = false;
    }
    if (LiveScroll && value != prevValue) {
        ReportIfChanged();
        RefreshSlider(false);
    }
}

void CanvasSlider::DragOutside()
{
    if (refreshed)
        return;
    ThumbPressed = false;
    value = startValue;
    // Reported even when nothing changed, and prevValue stays: the release
    // then reports again if the restored value differs from the last report.
    Q_EMIT ValueChanged();
    RefreshSlider(false);
    refreshed = true;
}

void CanvasSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_claimed || event->button() != Qt::LeftButton)
        return;
    m_claimed = false;
    ThumbPressed = false;
    ReportIfChanged();
    RefreshSlider(false);
    const QPoint pos = event->position().toPoint();
    Q_EMIT MouseUp(pos.x(), pos.y());
}
