/*
 * Holds three colour pairs given by a subclass and moves TopColor and BottomColor among them: the
 * opening pair once, then the active or inactive pair, and those two calls repaint at once. Each
 * paint blends the current pair row by row. It then calls the subclass's DrawRule with the pen
 * already set to BottomColor, and calls DrawOver last for anything drawn on top.
 */
#include "ui/controls/bevelcanvas.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

BevelCanvas::BevelCanvas(const Looks& looks, QWidget* parent) : QWidget(parent), m_looks(looks)
{
    setFocusPolicy(Qt::NoFocus);
}

void BevelCanvas::Apply(const Colours& colours)
{
    TopColor = colours.top;
    BottomColor = colours.bottom;
}

void BevelCanvas::Active()
{
    Apply(m_looks.active);
    Update();
}

void BevelCanvas::Disabled()
{
    Apply(m_looks.inactive);
    Update();
}

void BevelCanvas::Event_Open()
{
    // The flag stops a second call, or a first show after an explicit call, from putting the
    // opening colours back over a pair set by Active or Disabled.
    if (m_opened)
        return;
    m_opened = true;
    Apply(m_looks.open);
}

void BevelCanvas::Update()
{
    repaint();
}

void BevelCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Event_Open();
}

void BevelCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    // A height of 0 or less has no gradient (its weights would divide by
    // zero); the rule is then drawn in BottomColor all the same.
    for (int i = 0; i <= GradientHeight && GradientHeight > 0; ++i) {
        // The weights change linearly. With GradientHeight 20, row 5 takes 15/20 of TopColor and
        // 5/20 of BottomColor, and row 20 is pure BottomColor.
        const double top = double(GradientHeight - i) / GradientHeight;
        const double bottom = double(i) / GradientHeight;
        const auto mix = [&](int b, int t) { return int(b * bottom + t * top); };
        p.setPen(QColor(mix(BottomColor.red(), TopColor.red()),
                        mix(BottomColor.green(), TopColor.green()),
                        mix(BottomColor.blue(), TopColor.blue())));
        p.drawLine(0, i, w, i);
    }
    p.setPen(BottomColor);
    DrawRule(p);
    DrawOver(p);
}

void BevelCanvas::DrawOver(QPainter&)
{
}

void BevelCanvas::DrawCaption(QPainter& p, const QString& caption)
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    const int textWidth = int(QFontMetricsF(font).horizontalAdvance(caption));
    const int x = int((width() - textWidth) / 2.0);
    p.setPen(Qt::black);
    p.drawText(x, 14, caption);
}
