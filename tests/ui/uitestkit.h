#pragma once
// Small helpers for the drawn-control tests: a shown, active host window,
// real mouse events through the window (so enter and leave are dispatched as
// for a user), a paint counter and pixel reads from QWidget::grab.
#include <QEvent>
#include <QPixmap>
#include <QWidget>
#include <QtTest>

namespace UiTestKit {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// A top-level window, shown and made active.
inline void ShowActive(QWidget* host)
{
    host->resize(300, 120);
    host->show();
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host));
}

// Mouse actions in a child's coordinates, sent to its window as the platform
// would send them.
inline QPoint InWindow(QWidget* child, QPoint pos)
{
    return child->mapTo(child->window(), pos);
}
inline void Press(QWidget* child, QPoint pos)
{
    QTest::mousePress(child->window()->windowHandle(), Qt::LeftButton, {}, InWindow(child, pos));
}
inline void Release(QWidget* child, QPoint pos)
{
    QTest::mouseRelease(child->window()->windowHandle(), Qt::LeftButton, {}, InWindow(child, pos));
}
inline void Move(QWidget* child, QPoint pos)
{
    QTest::mouseMove(child->window()->windowHandle(), InWindow(child, pos));
}

inline QRgb PixelOf(QWidget* w, QPoint pos)
{
    return w->grab().toImage().pixel(pos);
}

inline QPixmap Solid(QSize size, QColor colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace UiTestKit
