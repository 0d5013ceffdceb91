// Revision-cloud outlines: sides cut into quadratic Bezier scallops.
#include "core/command_geometry/revision_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv {
namespace {

// Points per scallop (the end point is the next scallop's start).
constexpr int kScallopSteps = 6;
// How far the control point stands out, relative to the scallop's chord.
constexpr double kScallopBulge = 0.68;

// Scallops on a side of this length; at least one.
double scallopCount(double sideLength, double arcLength) {
  // A side of 10 with arc length 3 gives 4 scallops.
  return std::max(1.0, std::ceil(sideLength / std::max(1e-9, arcLength)));
}

}  // namespace

// Worked out in double, so a huge cloud gives a large number instead of an integer overflow. A 10
// by 4 box with arc length 3 gives 2 * (4 + 2) * 6 = 72.
double revisionCloudPointCount(Vec2 corner, Vec2 oppositeCorner, double arcLength) {
  const double width = std::fabs(oppositeCorner.x - corner.x);
  const double height = std::fabs(oppositeCorner.y - corner.y);
  if (!(width > 1e-9) || !(height > 1e-9)) return 0.0;
  if (!std::isfinite(arcLength) || !(arcLength > 0.0)) return 0.0;
  const double scallops = 2.0 * (scallopCount(width, arcLength) + scallopCount(height, arcLength));
  return scallops * kScallopSteps;
}

void appendCloudArcs(std::vector<Vec2>& out, Vec2 sideStart, Vec2 sideEnd, Vec2 outwardNormal,
                     double arcLength) {
  const Vec2 side = sideEnd - sideStart;
  const double sideLength = length(side);
  if (!(sideLength > 1e-12)) return;
  const double count = std::ceil(sideLength / std::max(1e-9, arcLength));
  std::uint32_t pieces = 1;
  // Converting a double outside the 32-bit range would be undefined, so such a count leaves the
  // side as one scallop.
  if (count >= 1.0 && count <= 4294967295.0) pieces = static_cast<std::uint32_t>(count);
  // Rounding the count up makes the scallops equal and no longer than asked: a side of 10 with arc
  // length 3 becomes four of 2.5.
  const Vec2 step = side * (1.0 / pieces);
  const double pieceLength = length(step);
  const Vec2 normal = normalized(outwardNormal);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    // Both ends come from the index, so b equals the next scallop's a exactly and no gap can open
    // between them.
    const Vec2 a = sideStart + step * static_cast<double>(i);
    const Vec2 b = sideStart + step * static_cast<double>(i + 1);
    // A quadratic curve reaches half the control point's height, so a chord of 2.5 puts the
    // control point 1.7 out and the peak 0.85 out.
    const Vec2 control = (a + b) * 0.5 + normal * (kScallopBulge * pieceLength);
    for (int j = 0; j < kScallopSteps; ++j) {
      const double t = static_cast<double>(j) / kScallopSteps;
      const double u = 1.0 - t;
      const Vec2 p = a * (u * u) + control * (2.0 * u * t) + b * (t * t);
      // 1e-24 is a squared distance: points within 1e-12 of the previous one are dropped,
      // including one left in out by an earlier side.
      if (!out.empty() && lengthSquared(p - out.back()) <= 1e-24) continue;
      out.push_back(p);
    }
  }
}

std::vector<Vec2> revisionCloudRectangle(Vec2 corner, Vec2 oppositeCorner, double arcLength) {
  const double minX = std::min(corner.x, oppositeCorner.x);
  const double maxX = std::max(corner.x, oppositeCorner.x);
  const double minY = std::min(corner.y, oppositeCorner.y);
  const double maxY = std::max(corner.y, oppositeCorner.y);
  // Written as negations so that a NaN extent is refused as well.
  if (!(maxX - minX > 1e-9) || !(maxY - minY > 1e-9)) return {};
  if (!std::isfinite(arcLength) || !(arcLength > 0.0)) return {};
  std::vector<Vec2> out;
  // The order matters: each side omits its end point and relies on the next one to start there.
  // Each normal points away from the box for this counter-clockwise direction.
  appendCloudArcs(out, {minX, minY}, {maxX, minY}, {0, -1}, arcLength);
  appendCloudArcs(out, {maxX, minY}, {maxX, maxY}, {1, 0}, arcLength);
  appendCloudArcs(out, {maxX, maxY}, {minX, maxY}, {0, 1}, arcLength);
  appendCloudArcs(out, {minX, maxY}, {minX, minY}, {-1, 0}, arcLength);
  return out;
}

}  // namespace kv
