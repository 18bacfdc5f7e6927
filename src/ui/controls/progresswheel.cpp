/*
 * Turns a ring of 12 ticks while the control is shown. The timer runs only between show and hide
 * and advances m_step every 80 ms. Each paint fades every tick by how far it lags behind the
 * current step.
 */
#include "ui/controls/progresswheel.h"

#include <QPainter>

namespace {
constexpr int kTicks = 12;
}

ProgressWheel::ProgressWheel(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kTicks;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal radius = qMin(width(), height()) / 2.0;
    for (int i = 0; i < kTicks; ++i) {
        // Age counts back from the current tick: at step 3, tick 3 has age 0 and full alpha, while
        // tick 4 has age 11 and alpha 1/12.
        const int age = (m_step - i + kTicks) % kTicks;
        QColor c(0x40, 0x40, 0x40);
        c.setAlphaF(1.0 - age / qreal(kTicks));
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / kTicks);
        p.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        p.restore();
    }
}

void ProgressWheel::showEvent(QShowEvent*)
{
    m_timer.start();
}

void ProgressWheel::hideEvent(QHideEvent*)
{
    m_timer.stop();
}
