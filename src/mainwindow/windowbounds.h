#pragma once
// Where the main window goes on its screen: the arithmetic of its stored
// bounds against the screen's available area and the frame the window
// manager draws around it. Window-free, so it is tested without a display.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace WindowBounds {

// The window's own geometry (inside the window manager's frame) for a window
// wanted at `wanted`, whose frame adds `frame` (zero while it is not known),
// on the available area `desk`. The size shrinks to what fits, never below
// `minimum`; the frame, title bar included, then lies wholly on the area. A
// window larger than the area keeps its frame's top left corner on it.
QRect Place(const QRect& wanted, const QMargins& frame, const QRect& desk, const QSize& minimum);

} // namespace WindowBounds
