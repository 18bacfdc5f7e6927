/*
 * Carries out the bar's drag against a ControlLayout: the bar's position, the pane rects and the
 * container size are read and written there by name. Orientation is recomputed from the bar's
 * stored rect on each call. A press records the pointer and bar positions, each move asks MoveBar
 * for the difference between the wanted position and the current one, and a release applies one
 * last move. SetControlLayout must run first; until then presses go to QWidget and MoveBar does
 * nothing.
 */
#include "mainwindow/windowsplitter.h"

#include "mainwindow/controllayout.h"

#include <QMouseEvent>
#include <QPainter>

WindowSplitter::WindowSplitter(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WindowSplitter::SetControlLayout(ControlLayout* layout, const QString& ownName)
{
    m_layout = layout;
    m_name = ownName;
    setCursor(IsVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
}

// Controls registered before the bar have their right or bottom edge moved with it; controls
// registered after it have their left or top edge moved.
void WindowSplitter::AddControl(QWidget* control, bool before)
{
    (before ? m_before : m_after).append(control);
}

bool WindowSplitter::IsVertical() const
{
    // Without a layout the widget's own geometry decides the orientation; a square bar counts as
    // vertical.
    const QRect r = m_layout ? m_layout->Rect(m_name) : geometry();
    return r.height() >= r.width();
}

int WindowSplitter::Position() const
{
    const QRect r = m_layout->Rect(m_name);
    return IsVertical() ? r.left() : r.top();
}

int WindowSplitter::ContainerExtent() const
{
    // The area after the bar reaches as far as the panes registered after it
    // (the bottom pane may reach below the content area's edge).
    const QSize s = m_layout->ContentSize();
    int extent = IsVertical() ? s.width() : s.height();
    for (QWidget* w : m_after) {
        const QRect r = m_layout->Rect(m_layout->NameOf(w));
        // Example, vertical bar: with content 800 wide and a right pane whose rect reaches x 820,
        // the extent is 820.
        extent = qMax(extent, IsVertical() ? r.left() + r.width() : r.top() + r.height());
    }
    return extent;
}

int WindowSplitter::MoveBar(int d)
{
    if (!m_layout)
        return 0;
    const int pos = Position();
    const int lowest = MinBeforeArea;
    const int highest = ContainerExtent() - MinAfterArea;
    // Example: pos 200, MinBeforeArea 150, d -80. The target of 120 is below 150, so it becomes
    // 150 and the applied move is -50. Starting at pos 100, the same drag stays at 100 and nothing
    // moves.
    int target = pos + d;
    // A side already below its minimum may grow, never shrink further.
    if (d < 0 && target < lowest)
        target = qMin(pos, lowest);
    if (d > 0 && target > highest)
        target = qMax(pos, highest);
    d = target - pos;
    if (d == 0)
        return 0;
    const bool v = IsVertical();
    const int dx = v ? d : 0, dy = v ? 0 : d;
    m_layout->MoveEdgesBy(m_name, dx, dy, dx, dy);
    for (QWidget* w : std::as_const(m_before))
        m_layout->MoveEdgesBy(m_layout->NameOf(w), 0, 0, dx, dy);
    for (QWidget* w : std::as_const(m_after))
        m_layout->MoveEdgesBy(m_layout->NameOf(w), dx, dy, 0, 0);
    // Emitted only after a real move, with the clamped displacement.
    Q_EMIT SplitterMoved(dx, dy);
    return d;
}

void WindowSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(0xDD, 0xDD, 0xDD));
    p.setPen(QColor(0xA8, 0xA8, 0xA8));
    if (IsVertical()) {
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        const int cx = r.center().x(), cy = r.center().y();
        p.setPen(QColor(0x90, 0x90, 0x90));
        for (int i = -1; i <= 1; ++i)
            p.drawPoint(cx, cy + i * 4);
    } else {
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        const int cx = r.center().x(), cy = r.center().y();
        p.setPen(QColor(0x90, 0x90, 0x90));
        for (int i = -1; i <= 1; ++i)
            p.drawPoint(cx + i * 4, cy);
    }
}

void WindowSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_layout)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    const QPoint g = event->globalPosition().toPoint();
    m_dragOrigin = IsVertical() ? g.x() : g.y();
    m_barOrigin = Position();
}

void WindowSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const QPoint g = event->globalPosition().toPoint();
    // Measured from the press, not from the last event, so pointer travel lost to clamping does
    // not add up and the bar meets the pointer again when it comes back.
    const int wanted = m_barOrigin + (IsVertical() ? g.x() : g.y()) - m_dragOrigin;
    MoveBar(wanted - Position());
}

void WindowSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        // The release position is applied as a final move before the drag ends.
        mouseMoveEvent(event);
        m_dragging = false;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
