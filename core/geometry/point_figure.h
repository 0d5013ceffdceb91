// How a drawing shows its points ($PDMODE and $PDSIZE), and the figure that makes of one point:
// every output draws that figure, so points look alike on screen, on paper and in every export.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// The low three bits of the mode pick the mark: a dot, nothing, a plus, a cross or a tick; the
// bits 32 and 64 add a circle and a square around it.
inline constexpr std::int32_t kPointMarkMask = 7;
inline constexpr std::int32_t kPointMarkDot = 0;
inline constexpr std::int32_t kPointMarkNone = 1;
inline constexpr std::int32_t kPointMarkPlus = 2;
inline constexpr std::int32_t kPointMarkCross = 3;
inline constexpr std::int32_t kPointMarkTick = 4;
inline constexpr std::int32_t kPointCircle = 32;
inline constexpr std::int32_t kPointSquare = 64;
// Share of the view's height a point of size 0 takes.
inline constexpr double kDefaultPointViewShare = 0.05;

struct PointDisplay {
  std::int32_t mode = kPointMarkDot;
  // Above 0 a size in drawing units; below 0 a percentage of the view's height; 0 the default
  // share of it.
  double size = 0.0;

  friend bool operator==(const PointDisplay&, const PointDisplay&) = default;
};

// The display in other units: a size in drawing units is a length like any other, a share of
// the view stays as it is.
inline PointDisplay scaledPointDisplay(PointDisplay display, double factor) {
  if (display.size > 0.0) display.size *= factor;
  return display;
}

// Everything in drawing units. A dot is as small a mark as the output draws (a pixel on screen,
// a hairline's width on paper); a closed stroke repeats its first point at its end.
struct PointFigure {
  bool dot = false;
  std::vector<std::vector<Vec2>> strokes;
};

// The size of a point's figure in a view viewHeight drawing units high; 0 when it has none (a
// relative size in a view of no usable height, or a size that is not finite).
double pointFigureSize(const PointDisplay& display, double viewHeight);

// Whether every point is drawn as the dot alone, whatever its size and view.
bool pointFigureIsDot(const PointDisplay& display);

// The figure of a point at position. The plus and the cross reach the size out from the point,
// the tick, the circle and the square half of it. A mark, circle or square that has no size is
// drawn as the dot.
PointFigure pointFigure(const PointDisplay& display, Vec2 position, double viewHeight);

}  // namespace kv
