#include "commands/runtime/three_point_arcs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry/angles.h"

namespace kv {
namespace {

// The circumcentre from the start point: offset = (q1 d2.y - q2 d1.y, q2 d1.x - q1 d2.x) / c,
// with d1 = through - start, d2 = end - start, q the squared lengths and c twice the cross
// product; c is zero exactly when the points are collinear.
struct CentreTerms {
  Vec2 d1;
  Vec2 d2;
  double c = 0.0;
};

CentreTerms centreTerms(Vec2 start, Vec2 through, Vec2 end) {
  CentreTerms terms;
  terms.d1 = through - start;
  terms.d2 = end - start;
  terms.c = 2.0 * (terms.d2.y * terms.d1.x - terms.d2.x * terms.d1.y);
  return terms;
}

Vec2 centreOffset(const CentreTerms& t) {
  const double q1 = t.d1.x * t.d1.x + t.d1.y * t.d1.y;
  const double q2 = t.d2.x * t.d2.x + t.d2.y * t.d2.y;
  return {(q1 * t.d2.y - q2 * t.d1.y) / t.c, (q2 * t.d1.x - q1 * t.d2.x) / t.c};
}

double angleAbout(Vec2 centre, Vec2 point) {
  return std::atan2(point.y - centre.y, point.x - centre.x);
}

}  // namespace

std::optional<CircularCurveParams> arcSourceFromThreePoints(Vec2 start, Vec2 through, Vec2 end) {
  const CentreTerms terms = centreTerms(start, through, end);
  if (!(std::fabs(terms.c) > 1e-18)) return std::nullopt;
  const Vec2 offset = centreOffset(terms);
  const Vec2 centre{start.x + offset.x, start.y + offset.y};
  const double radius = std::hypot(offset.x, offset.y);
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius)) {
    return std::nullopt;
  }
  const double a0 = angleAbout(centre, start);
  // Both angles measured counter-clockwise from the start, in [0, 2 pi).
  const auto fromStart = [&](Vec2 point) {
    double angle = std::fmod(angleAbout(centre, point) - a0, kTwoPi);
    if (angle < 0.0) angle += kTwoPi;
    return angle;
  };
  const double toEnd = fromStart(end);
  const double toThrough = fromStart(through);
  CircularCurveParams arc;
  arc.center = centre;
  arc.axisX = {radius, 0.0};
  arc.axisY = {0.0, radius};
  arc.start = a0;
  // The through point lies on the counter-clockwise way exactly when it comes before the end.
  arc.sweep = toEnd >= toThrough ? toEnd : toEnd - kTwoPi;
  // Points nearly collinear against their distance from a far centre round to one angle, and
  // the sweep to none or a whole turn; neither is the arc through them.
  if (!(std::fabs(arc.sweep) > 0.0 && std::fabs(arc.sweep) < kTwoPi)) return std::nullopt;
  return arc;
}

std::optional<double> bulgeThroughThreePoints(Vec2 start, Vec2 through, Vec2 end) {
  const CentreTerms terms = centreTerms(start, through, end);
  const double scale =
      std::max(std::hypot(terms.d1.x, terms.d1.y) * std::hypot(terms.d2.x, terms.d2.y), 1.0);
  if (!(std::fabs(terms.c) > scale * 1e-12)) return std::nullopt;
  const Vec2 offset = centreOffset(terms);
  const Vec2 centre{start.x + offset.x, start.y + offset.y};
  const double a0 = angleAbout(centre, start);
  double toThrough = angleAbout(centre, through) - a0;  // into [0, 2 pi)
  while (toThrough < 0.0)
    toThrough += kTwoPi;
  double toEnd = angleAbout(centre, end) - a0;  // into (0, 2 pi]
  while (toEnd <= 0.0)
    toEnd += kTwoPi;
  const double sweep = toEnd > toThrough ? toEnd : toEnd - kTwoPi;
  const double bulge = std::tan(sweep / 4.0);
  if (!std::isfinite(bulge) || std::fabs(bulge) > 1e6) return std::nullopt;
  return bulge;
}

}  // namespace kv
