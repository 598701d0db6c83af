#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace sonmira {

// The window's own place on the screen: where its frame's top left corner goes.
inline constexpr QPoint window_home{215, 103};

// What a window manager's frame adds around the window until it has framed
// it and says how much it really is: a title bar and thin borders.
inline constexpr QMargins expected_window_frame{4, 40, 4, 4};

// Where a window frame of frame_size goes on a screen whose free area (without
// panels and docks) is `available`: at window_home where it fits there whole;
// otherwise moved, along each axis on its own, by the least that brings it
// inside; and to the area's top or left edge along an axis where it is larger
// than the area, so that its title bar can still be reached.
QPoint window_position(const QRect& available, const QSize& frame_size);

} // namespace sonmira
