#include "ui/controls/radpicview.h"

#include <QPainter>

RadPicView::RadPicView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void RadPicView::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void RadPicView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (EraseBackground)
        p.fillRect(rect(), palette().color(QPalette::Window));
    if (m_picture.isNull())
        return;
    const QSize s = m_picture.size();
    const QPoint at((width() - s.width()) / 2, (height() - s.height()) / 2);
    p.drawImage(at, m_picture);
}
