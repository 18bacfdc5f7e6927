#include "mainwindow/windowbounds.h"

#include <QtGlobal>

namespace WindowBounds {

QRect Place(const QRect& wanted, const QMargins& frame, const QRect& desk, const QSize& minimum)
{
    // The room left for the window itself once its frame is drawn.
    const QRect room = desk.marginsRemoved(frame);
    const int width = qMax(minimum.width(), qMin(wanted.width(), room.width()));
    const int height = qMax(minimum.height(), qMin(wanted.height(), room.height()));
    const int x = qBound(room.left(), wanted.x(), qMax(room.left(), room.right() + 1 - width));
    const int y = qBound(room.top(), wanted.y(), qMax(room.top(), room.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

} // namespace WindowBounds
