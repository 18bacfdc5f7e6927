/*
 * Keeps one of three looks in State and repaints at once on each change. The normal look is the
 * caption alone; the pressed and rollover looks draw a pill of cap and middle pictures behind it.
 * A press always sets the pressed look. Entering and leaving switch between normal and rollover
 * but never touch a pressed tab. Event_Open measures the caption once and fixes the tab's size.
 */
#include "ui/controls/pillbutton.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "ui/pictures/pictures.h"

namespace {
constexpr int kHeight = 17;
constexpr int kCap = 8;
} // namespace

PillButton::PillButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QFont PillButton::CaptionFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

void PillButton::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    // The width is the bold caption's advance plus 16, which leaves room for an 8-pixel cap at
    // each end: a 60-pixel caption gives a 76-pixel tab.
    ButtonWidth = int(QFontMetricsF(CaptionFont()).horizontalAdvance(Caption) + 16);
    resize(ButtonWidth, kHeight);
    Q_EMIT Open();
}

void PillButton::Normal()
{
    State = StateNormal;
    Update();
}

void PillButton::Pressed()
{
    State = StatePressed;
    Update();
}

void PillButton::Update()
{
    repaint();
}

void PillButton::DrawPill(QPainter& p, bool pressed)
{
    const int w = width();
    const QPixmap left = pressed ? Pictures::CapPressL() : Pictures::CapRollL();
    const QPixmap mid = pressed ? Pictures::MidPress() : Pictures::MidRoll();
    const QPixmap right = pressed ? Pictures::CapPressR() : Pictures::CapRollR();
    const QPixmap leftMask = pressed ? Pictures::CapPressLMask() : Pictures::CapRollLMask();
    const QPixmap midMask = pressed ? Pictures::MidPressMask() : Pictures::MidRollMask();
    const QPixmap rightMask = pressed ? Pictures::CapPressRMask() : Pictures::CapRollRMask();

    // The pill is composed off-screen, then given the composed mask.
    QImage pill(w, height(), QImage::Format_ARGB32);
    pill.fill(Qt::transparent);
    QImage mask(w, height(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    // The middle picture is stretched over the gap between the two caps. A tab 16 pixels wide or
    // narrower gets no middle.
    const QRect middle(kCap, 0, w - 2 * kCap, kHeight);
    const auto compose = [&](QImage& target, const QPixmap& l, const QPixmap& m, const QPixmap& r) {
        QPainter g(&target);
        g.drawPixmap(0, 0, l);
        if (middle.width() > 0 && !m.isNull())
            g.drawPixmap(middle, m, m.rect());
        g.drawPixmap(w - kCap, 0, r);
    };
    compose(pill, left, mid, right);
    // The mask pictures go through the same layout as the pill, so the two line up pixel for pixel
    // before the mask is applied.
    compose(mask, leftMask, midMask, rightMask);
    Pictures::ApplyMask(pill, mask);
    p.drawImage(0, 0, pill);
}

void PillButton::paintEvent(QPaintEvent*)
{
    if (State != StateNormal && State != StatePressed && State != StateRollover)
        return;
    QPainter p(this);
    const QFont font = CaptionFont();
    p.setFont(font);
    const double third = QFontMetricsF(font).height() / 3;
    // The baseline is a third of the font's height below y 8, and the shadow sits one pixel lower.
    // A line height of 13 gives baseline int(12.33) = 12 and shadow 13.
    const int baseline = int(third + 8);
    const int shadowBaseline = int(third + 8 + 1);
    QColor shadow(0xE6, 0xE6, 0xE6);
    QColor text(0x33, 0x33, 0x33);
    if (State != StateNormal) {
        DrawPill(p, State == StatePressed);
        shadow = QColor(0x33, 0x33, 0x33);
        text = Qt::white;
    }
    p.setPen(shadow);
    p.drawText(kCap, shadowBaseline, Caption);
    p.setPen(text);
    p.drawText(kCap, baseline, Caption);
}

void PillButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Event_Open();
}

void PillButton::mousePressEvent(QMouseEvent* event)
{
    m_claimed = event->button() == Qt::LeftButton;
    if (!m_claimed)
        return;
    Q_EMIT MouseDown();
    Pressed();
}

void PillButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_claimed || event->button() != Qt::LeftButton)
        return;
    m_claimed = false;
    Q_EMIT MouseUp();
    if (State == StatePressed)
        return;  // still the selected tab: stays as it is
    const QPoint pos = event->position().toPoint();
    // Reached only when State has left the pressed look since the press, for instance when a
    // MouseUp handler calls Normal(). A release over the tab then shows rollover; a release
    // elsewhere shows the normal look.
    const bool inside = pos.x() >= 0 && pos.x() <= width() - 1 && pos.y() >= 0 && pos.y() <= height() - 1;
    State = inside ? StateRollover : StateNormal;
    Update();
}

void PillButton::enterEvent(QEnterEvent*)
{
    if (!isActiveWindow())
        return;
    Q_EMIT MouseEnter();
    // A pressed tab keeps its look under the pointer. The repaint runs even when nothing changed.
    if (State != StatePressed)
        State = StateRollover;
    Update();
}

void PillButton::leaveEvent(QEvent*)
{
    if (!isActiveWindow())
        return;
    Q_EMIT MouseExit();
    if (State != StatePressed)
        State = StateNormal;
    Update();
}
