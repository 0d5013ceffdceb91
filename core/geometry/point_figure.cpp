// The figure of a point as the drawing's point mode and size make it.
#include "core/geometry/point_figure.h"

#include <cmath>
#include <numbers>

namespace kv {
namespace {

// Chords of a point's circle: round at any size a point is drawn.
constexpr int kCircleChords = 32;

void addStroke(PointFigure& figure, std::initializer_list<Vec2> points) {
  figure.strokes.emplace_back(points);
}

}  // namespace

// In a view 200 units high, size -10 gives 20 and size 0 gives 10; a positive size ignores the
// view, even one of unusable height.
double pointFigureSize(const PointDisplay& display, double viewHeight) {
  const double size = display.size;
  if (!std::isfinite(size)) return 0.0;
  if (size > 0.0) return size;
  if (!std::isfinite(viewHeight) || !(viewHeight > 0.0)) return 0.0;
  const double share = size < 0.0 ? -size / 100.0 : kDefaultPointViewShare;
  const double relative = share * viewHeight;
  return std::isfinite(relative) ? relative : 0.0;
}

bool pointFigureIsDot(const PointDisplay& display) {
  // Bits outside the mark, circle and square are ignored, so they do not stop a point from being a
  // plain dot.
  return (display.mode & (kPointMarkMask | kPointCircle | kPointSquare)) == kPointMarkDot;
}

PointFigure pointFigure(const PointDisplay& display, Vec2 position, double viewHeight) {
  PointFigure figure;
  const std::int32_t mark = display.mode & kPointMarkMask;
  const bool circle = (display.mode & kPointCircle) != 0;
  const bool square = (display.mode & kPointSquare) != 0;
  const double s = pointFigureSize(display, viewHeight);
  const bool marked = mark == kPointMarkPlus || mark == kPointMarkCross || mark == kPointMarkTick;
  if (!(s > 0.0)) {
    // Only a point with nothing to show, such as kPointMarkNone without circle or square, leaves
    // the figure empty here.
    figure.dot = mark == kPointMarkDot || marked || circle || square;
    return figure;
  }
  const double x = position.x;
  const double y = position.y;
  const double r = s * 0.5;
  switch (mark) {
    case kPointMarkDot:
      figure.dot = true;
      break;
    case kPointMarkPlus:
      addStroke(figure, {{x - s, y}, {x + s, y}});
      addStroke(figure, {{x, y - s}, {x, y + s}});
      break;
    case kPointMarkCross:
      addStroke(figure, {{x - s, y - s}, {x + s, y + s}});
      addStroke(figure, {{x - s, y + s}, {x + s, y - s}});
      break;
    case kPointMarkTick:
      addStroke(figure, {{x, y}, {x, y + r}});
      break;
    default:
      // kPointMarkNone and the undefined marks 5 to 7 end here; a circle or square may still
      // follow.
      break;  // no mark
  }
  if (square)
    addStroke(figure,
              {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}, {x - r, y - r}});
  if (circle) {
    // The reference stays good because no other stroke is added while the ring fills.
    std::vector<Vec2>& ring = figure.strokes.emplace_back();
    ring.reserve(kCircleChords + 1);
    for (int i = 0; i <= kCircleChords; ++i) {
      // The modulo brings the last step back to angle 0, so the ring's end equals its start
      // exactly; the sine of a rounded 2 pi would miss it slightly.
      const double a = 2.0 * std::numbers::pi * (i % kCircleChords) / kCircleChords;
      ring.push_back({x + r * std::cos(a), y + r * std::sin(a)});
    }
  }
  return figure;
}

}  // namespace kv
