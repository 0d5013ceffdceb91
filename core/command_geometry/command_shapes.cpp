// Rectangles, circles and three-point arcs as the drawing commands add them.
#include "core/command_geometry/command_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/command_geometry/grid_frame.h"
#include "core/geometry/angles.h"

namespace kv {
namespace {

// A circle is drawn as this many points.
constexpr int kCirclePoints = 128;
// Shared by the circle and the arc, which both refuse a radius at or below it.
constexpr double kMinRadius = 1e-12;
// Arcs are cut into pieces of at most 5 degrees, between 4 and 128 of them.
constexpr double kArcPieceAngle = 0.08726646259971647;
constexpr int kMinArcPieces = 4;
// A full turn at 5 degrees a piece is 72 pieces, so the piece angle decides the count well before
// this cap does.
constexpr int kMaxArcPieces = 128;

}  // namespace

// The sides may be negative, since only their absolute values are compared with the tolerance; a
// negative side runs against its axis. With angle 0, corner (1, 2), width 3 and height 2 the other
// points are (4, 2), (4, 4) and (1, 4).
std::optional<std::vector<Vec2>> rotatedRectangle(Vec2 corner, double width, double height,
                                                  const GridFrame& frame, double tolerance) {
  if (!isFinite(corner) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  if (!(std::fabs(width) > tolerance) || !(std::fabs(height) > tolerance)) return std::nullopt;
  const double c = std::cos(frame.angle);
  const double s = std::sin(frame.angle);
  const Vec2 p1{corner.x + c * width, corner.y + s * width};
  // (-s, c) is the frame's y axis, the x axis (c, s) turned by a quarter turn.
  const Vec2 p2{-s * height + p1.x, c * height + p1.y};
  const Vec2 p3{-s * height + corner.x, corner.y + c * height};
  return std::vector<Vec2>{corner, p1, p2, p3};
}

std::optional<std::vector<Vec2>> circleToPolygon(Vec2 center, double radius) {
  if (!isFinite(center) || !std::isfinite(radius) || !(radius > kMinRadius)) return std::nullopt;
  std::vector<Vec2> points;
  points.reserve(kCirclePoints);
  for (int i = 0; i < kCirclePoints; ++i) {
    // The angle comes from the index rather than a running sum, so rounding does not build up; i =
    // 32 is the quarter turn.
    const double a = i * kTwoPi / kCirclePoints;
    points.push_back({std::cos(a) * radius + center.x, std::sin(a) * radius + center.y});
  }
  return points;
}

std::optional<std::vector<Vec2>> arcThroughThreePoints(Vec2 start, Vec2 middle, Vec2 end) {
  const double x1 = start.x, y1 = start.y;
  const double x2 = middle.x, y2 = middle.y;
  const double x3 = end.x, y3 = end.y;
  // Starting the maximum at 1.0 keeps the collinearity threshold from shrinking below 1e-12 for
  // tiny figures.
  const double scale =
      std::max({1.0, distance(start, middle), distance(middle, end), distance(start, end)});
  // Twice the cross product of the sides from start, and the divisor of the circumcentre below.
  // For (1, 0), (0, 1), (-1, 0) it is 4 and the centre comes out as (0, 0).
  const double w = 2.0 * ((y3 - y1) * x2 + (y2 - y3) * x1 + (y1 - y2) * x3);
  // Collinear points, with the threshold growing with the size of the figure.
  if (!std::isfinite(w) || std::fabs(w) <= 1e-12 * scale * scale) return std::nullopt;
  const double s1 = x1 * x1 + y1 * y1;
  const double s2 = x2 * x2 + y2 * y2;
  const double s3 = x3 * x3 + y3 * y3;
  const Vec2 center{(s2 * (y3 - y1) + s1 * (y2 - y3) + s3 * (y1 - y2)) / w,
                    ((x1 - x3) * s2 + (x3 - x2) * s1 + (x2 - x1) * s3) / w};
  const double radius = distance(start, center);
  if (!std::isfinite(radius) || radius <= kMinRadius) return std::nullopt;
  const auto angleOf = [&center](Vec2 p) {
    return reduceAngle(std::atan2(p.y - center.y, p.x - center.x));
  };
  const double a1 = angleOf(start);
  const double a2 = angleOf(middle);
  const double a3 = angleOf(end);
  // First taken as the counter-clockwise turn from start to end. With start at 0, middle at 270
  // and end at 180 degrees, the middle lies beyond the 180 degree sweep, so the sweep becomes
  // -180. The 1e-10 slack keeps rounding from reversing the arc when the middle almost meets the
  // end.
  double sweep = reduceAngle(a3 - a1);
  // The middle point is not on the counter-clockwise arc: the arc runs clockwise.
  if (sweep + 1e-10 < reduceAngle(a2 - a1)) sweep = -reduceAngle(a1 - a3);
  if (std::fabs(sweep) <= 1e-12) return std::nullopt;
  // Clamped while still a double, before the cast to int. A 92 degree sweep gives 18.4 and so 19
  // pieces; a 7 degree one gives 2, raised to 4.
  const int pieces = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / kArcPieceAngle),
                                                 double{kMinArcPieces}, double{kMaxArcPieces}));
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(pieces) + 1);
  for (int i = 0; i <= pieces; ++i) {
    const double a = a1 + sweep * i / pieces;
    points.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
  }
  // The computed ends carry cosine and sine rounding, so the given points replace them and
  // neighbouring geometry joins exactly.
  points.front() = start;
  points.back() = end;
  return points;
}

}  // namespace kv
