// Where the windows go on the screen and how large the fixed-size windows
// are, as plain geometry that needs no window.
//
// Sizes and positions are Qt's device-independent pixels. Where the
// platform scales by the screen's DPI itself (Qt 6 does, through the device
// pixel ratio, and then reports 96 dpi), the design's pixels stay as they
// are; where it reports a higher DPI without scaling, the window scales
// them by DPI / 96. Either way a window that would not fit the screen's
// free area is made smaller until it does, so that no button is off-screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace frontend {

// The DPI that the design's pixel sizes are for.
inline constexpr double kDesignDpi = 96.0;
// Smaller than this the windows' 11-pixel text becomes unreadable.
inline constexpr double kMinWindowScale = 0.6;

// The factor for the design's pixels of a window whose frame (client area
// and title bar) is `design_frame` at 96 dpi, on a screen of `logical_dpi`
// whose free area is `area`.
[[nodiscard]] double WindowScale(double logical_dpi, QSize design_frame, QSize area);

// The top-left corner of a frame of `size` centred in `area`, moved into it
// where it sticks out (the top-left first: the title bar stays reachable).
[[nodiscard]] QPoint CentredIn(const QRect& area, QSize size);

// `frame` moved the least into `area` (top-left first, as CentredIn).
[[nodiscard]] QPoint KeptIn(const QRect& area, const QRect& frame);

// Console windows: consecutive slots cascade by this much.
inline constexpr int kCascadeStep = 24;
// A console narrower or lower than this is no use: it may cover the main window instead.
inline constexpr QSize kMinConsoleSize(320, 160);

// The frame of the console window in cascade slot `slot` (0 first), of
// `wanted` size at most: beside `main_frame` (right, left, below, above:
// the first side with room for the whole window, else the roomiest side
// with room for kMinConsoleSize), or only where no side has room, over the
// main window's lower part at the bottom of `area`.
// Slots that would leave the side start again at its first place.
[[nodiscard]] QRect ConsoleFrame(const QRect& main_frame, const QRect& area, QSize wanted, int slot);

}  // namespace frontend
