#include "frontend/window_place.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace frontend {
namespace {

// The sides of the main window that a console may take, in the order tried.
enum class Side { kRight, kLeft, kBelow, kAbove, kOver };

struct Region {
  Side side;
  QRect rect;
};

}  // namespace

double WindowScale(double logical_dpi, QSize design_frame, QSize area) {
  double scale = logical_dpi > kDesignDpi ? logical_dpi / kDesignDpi : 1.0;
  if (design_frame.isEmpty() || area.isEmpty()) return scale;
  const double fit = std::min(static_cast<double>(area.width()) / design_frame.width(),
                              static_cast<double>(area.height()) / design_frame.height());
  scale = std::min(scale, fit);
  return std::max(scale, kMinWindowScale);
}

QPoint KeptIn(const QRect& area, const QRect& frame) {
  QPoint at = frame.topLeft();
  at.setX(std::min(at.x(), area.right() + 1 - frame.width()));
  at.setY(std::min(at.y(), area.bottom() + 1 - frame.height()));
  at.setX(std::max(at.x(), area.left()));
  at.setY(std::max(at.y(), area.top()));
  return at;
}

QPoint CentredIn(const QRect& area, QSize size) {
  const QPoint centred(area.left() + (area.width() - size.width()) / 2,
                       area.top() + (area.height() - size.height()) / 2);
  return KeptIn(area, QRect(centred, size));
}

QRect ConsoleFrame(const QRect& main_frame, const QRect& area, QSize wanted, int slot) {
  const QRect main = main_frame.intersected(area);
  const std::array<Region, 4> sides = {{
      {Side::kRight, QRect(QPoint(main.right() + 1, area.top()), area.bottomRight())},
      {Side::kLeft, QRect(area.topLeft(), QPoint(main.left() - 1, area.bottom()))},
      {Side::kBelow, QRect(QPoint(area.left(), main.bottom() + 1), area.bottomRight())},
      {Side::kAbove, QRect(area.topLeft(), QPoint(area.right(), main.top() - 1))},
  }};
  const auto holds = [](const QRect& r, QSize s) {
    return r.width() >= s.width() && r.height() >= s.height();
  };
  Region region{Side::kOver, area};
  bool found = false;
  for (const Region& r : sides) {
    if (holds(r.rect, wanted)) {
      region = r;
      found = true;
      break;
    }
  }
  if (!found) {
    long long best = 0;
    for (const Region& r : sides) {
      const long long room = static_cast<long long>(std::max(r.rect.width(), 0)) *
                             std::max(r.rect.height(), 0);
      if (holds(r.rect, kMinConsoleSize) && room > best) {
        best = room;
        region = r;
      }
    }
  }
  const QSize size = wanted.boundedTo(region.rect.size());
  // The first place touches the main window, level with its top (or its
  // left edge); later slots step away from it and down.
  QPoint start;
  int dx = kCascadeStep;
  int dy = kCascadeStep;
  switch (region.side) {
    case Side::kRight:
      start = QPoint(region.rect.left(), main.top());
      break;
    case Side::kLeft:
      start = QPoint(region.rect.right() + 1 - size.width(), main.top());
      dx = -kCascadeStep;
      break;
    case Side::kBelow:
      start = QPoint(main.left(), region.rect.top());
      break;
    case Side::kAbove:
      start = QPoint(main.left(), region.rect.bottom() + 1 - size.height());
      dy = -kCascadeStep;
      break;
    case Side::kOver:
      // Over the main window's lower part: its list and bar stay in view.
      start = QPoint(region.rect.left(), region.rect.bottom() + 1 - size.height());
      dy = 0;
      break;
  }
  start = KeptIn(region.rect, QRect(start, size));
  // How many steps fit before the window would leave the region.
  const int room_x = dx > 0 ? region.rect.right() + 1 - (start.x() + size.width())
                            : start.x() - region.rect.left();
  const int room_y = dy > 0 ? region.rect.bottom() + 1 - (start.y() + size.height())
                            : start.y() - region.rect.top();
  // An axis without room for a step is not stepped along; with neither the
  // slots share one place.
  if (room_x < kCascadeStep) dx = 0;
  if (room_y < kCascadeStep) dy = 0;
  int places = 1;
  if (dx != 0 && dy != 0) {
    places = std::min(room_x, room_y) / kCascadeStep + 1;
  } else if (dx != 0) {
    places = room_x / kCascadeStep + 1;
  } else if (dy != 0) {
    places = room_y / kCascadeStep + 1;
  }
  const int step = std::max(slot, 0) % places;
  return QRect(start + QPoint(dx * step, dy * step), size);
}

}  // namespace frontend
