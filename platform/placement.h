// Designed windows open at their designed screen positions, given in pixels at 96 dpi. On a
// small or scaled screen that position can put part of a window off the screen, out of reach.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>

namespace velmora {

// Where `frame` goes to lie on `area`: where it is when it fits, otherwise moved (never
// resized) as little as possible. A frame larger than the area keeps its top-left corner on
// it, so that the title bar stays in reach.
QPoint FitOnArea(const QRect& frame, const QRect& area);

// Where a frame of `size` stands on `area` beside `occupied` without covering it: to its left,
// right, below or above, the first side with room, level with its top or left edge as far as
// the area allows. None when no side has room.
std::optional<QPoint> BesideFrame(const QRect& occupied, const QSize& size, const QRect& area);

// Puts a top-level window at its designed position, moved onto the available area of the
// screen there when it does not fit. Checked again while it is first shown and framed; later
// the window stays where the user puts it.
void PlaceAtDesignedPosition(QWidget* window, const QPoint& designed);

// While the placement still looks at the window, the window has a child object of this name.
inline constexpr char kPlacementObjectName[] = "placement";

}  // namespace velmora
