/*
 * Cuts a closed contour into triangles by ear clipping, after refusing contours that are
 * degenerate or cross themselves. The signed area comes first and gives the orientation; then each
 * pair of non-adjacent edges is tested for contact, which takes quadratic time. The clipping works
 * on a shrinking list of point indices, so the triangles refer to the caller's points.
 */
#include "exchange/make2d/contour_triangulation.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr double kContourMinArea = 1e-12;
constexpr double kContourMinSquaredEdge = 1e-20;
constexpr double kContourCornerTolerance = 1e-12;

double contourCross(Vec2 p, Vec2 q) {
  return p.x * q.y - p.y * q.x;
}

Vec2 contourSub(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}

int contourSide(Vec2 from, Vec2 to, Vec2 p) {
  const double c = contourCross(contourSub(to, from), contourSub(p, from));
  return (c > 0.0) - (c < 0.0);
}

// Each segment's end points do not lie strictly on one side of the other's line. Two segments
// on one line meet only when their extents along it overlap or touch: the parts of a notched or
// stepped outline that share a line stay apart.
bool contourSegmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const int c1 = contourSide(a, b, c);
  const int c2 = contourSide(a, b, d);
  const int c3 = contourSide(c, d, a);
  const int c4 = contourSide(c, d, b);
  // Four zeros mean one common line, where sides say nothing, so the extents decide: (0,0)-(1,0)
  // and (2,0)-(3,0) give 0..1 and 2..3, which stay apart.
  if (c1 == 0 && c2 == 0 && c3 == 0 && c4 == 0) {
    const Vec2 axis = contourSub(b, a);
    const auto along = [&](Vec2 p) { return axis.x * (p.x - a.x) + axis.y * (p.y - a.y); };
    const double lo1 = std::min(along(a), along(b));
    const double hi1 = std::max(along(a), along(b));
    const double lo2 = std::min(along(c), along(d));
    const double hi2 = std::max(along(c), along(d));
    return lo1 <= hi2 && lo2 <= hi1;
  }
  // A zero side is not strictly one-sided, so an end point touching the other segment counts as
  // meeting.
  return !(c1 != 0 && c1 == c2) && !(c3 != 0 && c3 == c4);
}

bool contourIsSimple(std::span<const Vec2> p) {
  const std::size_t n = p.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const Vec2 a = p[i - 1];
    const Vec2 b = p[i % n];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
      return false;
    }
    const Vec2 d = contourSub(b, a);
    // Repeated neighbouring points fail here, and so does a contour that repeats its first point
    // at the end, since the closing edge then has no length.
    if (d.x * d.x + d.y * d.y < kContourMinSquaredEdge) return false;
  }
  // Edge i runs from p[i - 1] to p[i mod n]; edges i and j are adjacent when they share a point.
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = i + 1; j <= n; ++j) {
      // With 4 points only the pairs (1, 3) and (2, 4) are compared.
      if (j == i + 1 || (i == 1 && j == n)) continue;
      if (contourSegmentsMeet(p[i - 1], p[i % n], p[j - 1], p[j % n])) return false;
    }
  }
  return true;
}

}  // namespace

bool triangulateContour(std::span<const Vec2> p, std::vector<ContourTriangle>& triangles) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  // The sum is twice the signed area, so a counter-clockwise unit square gives 2.
  double area = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    area += contourCross(p[i], p[(i + 1) % n]);
  if (!std::isfinite(area) || std::abs(area) < kContourMinArea) return false;
  const double b = area > 0.0 ? 1.0 : -1.0;
  if (!contourIsSimple(p)) return false;

  // Multiplying by b makes the test the same for both orientations. A straight corner gives 0 and
  // does not count as convex.
  const auto convex = [&](std::uint64_t prev, std::uint64_t cur, std::uint64_t next) {
    return b * contourCross(contourSub(p[cur], p[prev]), contourSub(p[next], p[prev])) >
           kContourCornerTolerance;
  };
  const auto insideOrOn = [&](std::uint64_t i0, std::uint64_t i1, std::uint64_t i2, Vec2 q) {
    const std::uint64_t corners[3] = {i0, i1, i2};
    for (int k = 0; k < 3; ++k) {
      const Vec2 from = p[corners[k]];
      const Vec2 to = p[corners[(k + 1) % 3]];
      if (b * contourCross(contourSub(to, from), contourSub(q, from)) < -kContourCornerTolerance) {
        return false;
      }
    }
    return true;
  };

  triangles.clear();
  std::vector<std::uint64_t> remaining(n);
  for (std::size_t i = 0; i < n; ++i)
    remaining[i] = i;
  while (remaining.size() > 3) {
    const std::size_t m = remaining.size();
    bool clipped = false;
    for (std::size_t k = 0; k < m && !clipped; ++k) {
      // Adding m before subtracting 1 keeps k = 0 from wrapping below zero.
      const std::uint64_t prev = remaining[(k + m - 1) % m];
      const std::uint64_t cur = remaining[k];
      const std::uint64_t next = remaining[(k + 1) % m];
      if (!convex(prev, cur, next)) continue;
      bool empty = true;
      for (const std::uint64_t other : remaining) {
        if (other == prev || other == cur || other == next) continue;
        if (insideOrOn(prev, cur, next, p[other])) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      triangles.push_back({prev, cur, next});
      // Only the tip goes, and the next search starts again from the front. Each pass drops one
      // point or gives up, so the loop ends; 5 points give 3 triangles.
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
    }
    if (!clipped) return false;
  }
  if (!convex(remaining[0], remaining[1], remaining[2])) return false;
  triangles.push_back({remaining[0], remaining[1], remaining[2]});
  return true;
}

}  // namespace kv
