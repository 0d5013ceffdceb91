// Area, centroid and second moments of a closed outline by the shoelace sums.
#include "core/command_geometry/polygon_area_properties.h"

#include <cmath>

namespace kv {
namespace {

// Negative zero is stored as +0 so results print and compare plainly.
double positiveZero(double v) {
  // -0.0 compares equal to 0.0, so both signs of zero take the first branch; any other value
  // passes unchanged.
  return v == 0.0 ? 0.0 : v;
}

}  // namespace

PolygonAreaProperties polygonAreaProperties(std::span<const Vec2> outline) {
  if (outline.size() <= 2) return {};
  for (const Vec2 p : outline) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  }
  // Relative to the first vertex, which keeps the products small for far-away outlines.
  const double x0 = outline[0].x;
  const double y0 = outline[0].y;
  double s = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (std::size_t j = 0; j < outline.size(); ++j) {
    // The edge runs from i to j; j = 0 takes the closing edge from the last vertex, so the outline
    // need not repeat its first point.
    const std::size_t i = j == 0 ? outline.size() - 1 : j - 1;
    const double xi = outline[i].x - x0, yi = outline[i].y - y0;
    const double xj = outline[j].x - x0, yj = outline[j].y - y0;
    // Twice the signed area of the triangle formed by the first vertex and this edge. Every sum is
    // weighted by it, so a clockwise outline flips the sign of them all.
    const double c = xi * yj - xj * yi;
    s += c;
    sx += (xi + xj) * c;
    sy += (yi + yj) * c;
    sxx += (xi * xi + xi * xj + xj * xj) * c;
    syy += (yi * yi + yi * yj + yj * yj) * c;
    sxy += (2.0 * xi * yi + xi * yj + xj * yi + 2.0 * xj * yj) * c;
  }
  if (!std::isfinite(s) || s == 0.0) return {};
  PolygonAreaProperties r;
  r.signedArea = s / 2.0;
  // Undoes the orientation in the moments, which must not depend on the drawing direction. The
  // centroid needs no such step, because the sign cancels in its quotient.
  const double sign = r.signedArea > 0.0 ? 1.0 : -1.0;
  r.area = sign * r.signedArea;
  if (!std::isfinite(r.area) || !(r.area > 0.0)) return {};
  // For the unit square from (0, 0), s is 2 and sx is 3, giving 3 / 6 = 0.5.
  const double cx = sx / (3.0 * s);
  const double cy = sy / (3.0 * s);
  r.centroidX = cx + x0;
  r.centroidY = cy + y0;
  const double iyyLocal = sign * sxx / 12.0;
  const double ixxLocal = sign * syy / 12.0;
  const double ixyLocal = sign * sxy / 24.0;
  // Parallel axis theorem, from the first vertex to the centroid. The unit square has 1/3 - 1/4 =
  // 1/12.
  r.iyyCentroid = iyyLocal - r.area * cx * cx;
  r.ixxCentroid = ixxLocal - r.area * cy * cy;
  r.ixyCentroid = ixyLocal - cy * (cx * r.area);
  // The integral of (y + y0)^2 expanded, which moves the axis from the first vertex to the drawing
  // origin; the next two lines do the same for x^2 and x*y.
  r.ixx = 2.0 * y0 * cy * r.area + ixxLocal + y0 * y0 * r.area;
  r.iyy = 2.0 * x0 * cx * r.area + iyyLocal + x0 * x0 * r.area;
  r.ixy = x0 * cy * r.area + ixyLocal + y0 * cx * r.area + x0 * y0 * r.area;
  double* values[] = {&r.signedArea, &r.centroidX,   &r.centroidY,   &r.ixx,        &r.iyy,
                      &r.ixy,        &r.ixxCentroid, &r.iyyCentroid, &r.ixyCentroid};
  // One overflowing value discards the whole result, so a valid one holds finite numbers
  // throughout. The area was checked above.
  for (double* v : values) {
    if (!std::isfinite(*v)) return {};
    *v = positiveZero(*v);
  }
  r.valid = true;
  return r;
}

PrincipalMoments principalMoments(const PolygonAreaProperties& p) {
  if (!p.valid || !std::isfinite(p.ixxCentroid) || !std::isfinite(p.iyyCentroid) ||
      !std::isfinite(p.ixyCentroid)) {
    return {};
  }
  // Radius of Mohr's circle; with the mean m as its centre, the extreme moments are m + r and m -
  // r.
  const double r = std::hypot((p.ixxCentroid - p.iyyCentroid) / 2.0, p.ixyCentroid);
  const double m = (p.ixxCentroid + p.iyyCentroid) / 2.0;
  if (!std::isfinite(r) || !std::isfinite(m)) return {};
  PrincipalMoments result;
  result.valid = true;
  result.maximum = positiveZero(m + r);
  result.minimum = positiveZero(m - r);
  // Halved because moments repeat every half turn. When both centroid moments are equal and the
  // product is zero, each axis is principal and the angle is 0.
  result.angle =
      positiveZero(std::atan2(-2.0 * p.ixyCentroid, p.ixxCentroid - p.iyyCentroid) / 2.0);
  return result;
}

// Counts the edges crossed by a ray from the point towards +x; each crossing toggles the result.
bool pointInPolygonEvenOdd(std::span<const Vec2> polygon, Vec2 point) {
  if (polygon.size() < 3) return false;
  bool inside = false;
  Vec2 previous = polygon.back();
  for (const Vec2 current : polygon) {
    // The strict comparison on both ends makes a vertex at the ray's height belong to one side
    // only, so passing through it is not counted twice. Horizontal edges fail this test and never
    // reach the division.
    if ((point.y < current.y) != (point.y < previous.y) &&
        std::fabs(previous.y - current.y) > 1e-18 &&
        point.x < (point.y - current.y) * (previous.x - current.x) / (previous.y - current.y) +
                      current.x) {
      inside = !inside;
    }
    previous = current;
  }
  return inside;
}

}  // namespace kv
