// Sweep over edge boxes sorted by their left end; only overlapping boxes are compared exactly.
#include "core/polygon/polygon_self_intersects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

// The sort reorders the boxes, so index keeps the edge's place in the outline; it leads back to
// the end points and decides which edges are neighbours.
struct EdgeBox {
  double minX, maxX, minY, maxY;
  std::size_t index;
};

// Zero counts as either side, so an end that merely touches the other edge's line passes.
bool straddles(double a, double b) {
  return (a <= 0.0 && b >= 0.0) || (a >= 0.0 && b <= 0.0);
}

// The modulo makes the last and first edges neighbours: with n = 5, edges 4 and 0 match because (4
// + 1) % 5 is 0.
bool areNeighbours(std::size_t i, std::size_t j, std::size_t n) {
  return (i + 1) % n == j || (j + 1) % n == i;
}

// Edge i runs from starts[i] to ends[i]; the outline has starts.size() edges.
bool edgesSelfIntersect(const std::vector<Vec2>& starts, const std::vector<Vec2>& ends) {
  const std::size_t n = starts.size();
  if (n < 3) return true;
  std::vector<EdgeBox> boxes;
  boxes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = starts[i];
    const Vec2 b = ends[i];
    // Rejecting NaN here also protects the sort, whose comparison needs ordered values; a
    // zero-length edge has no direction for the cross products below.
    if (!isFinite(a) || !isFinite(b) || a == b) return true;
    boxes.push_back(
        {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i});
  }
  std::sort(boxes.begin(), boxes.end(), [](const EdgeBox& l, const EdgeBox& r) {
    return l.minX < r.minX || (l.minX == r.minX && l.index < r.index);
  });
  for (std::size_t s = 0; s < n; ++s) {
    const EdgeBox& first = boxes[s];
    // Boxes are in minX order, so the first one starting beyond first.maxX ends the scan; <= keeps
    // boxes that only touch.
    for (std::size_t t = s + 1; t < n && boxes[t].minX <= first.maxX; ++t) {
      const EdgeBox& second = boxes[t];
      if (second.minY > first.maxY || second.maxY < first.minY) continue;
      const Vec2 p1 = starts[first.index];
      const Vec2 p2 = ends[first.index];
      const Vec2 p3 = starts[second.index];
      const Vec2 p4 = ends[second.index];
      const bool neighbours = areNeighbours(first.index, second.index, n);
      const double o3 = cross(p2 - p1, p3 - p1);
      const double o4 = cross(p2 - p1, p4 - p1);
      const double o1 = cross(p4 - p3, p1 - p3);
      const double o2 = cross(p4 - p3, p2 - p3);
      // One non-zero value means the edges are not collinear, so they meet in at most one point.
      // For neighbours that is the shared vertex, which is allowed.
      if (o1 != 0.0 || o2 != 0.0 || o3 != 0.0 || o4 != 0.0) {
        if (!neighbours && straddles(o3, o4) && straddles(o1, o2)) return true;
        continue;
      }
      // Collinear edges are compared along the longer axis, since a vertical edge has no x extent.
      // Neighbours (0,0)-(4,0) and (4,0)-(2,0) overlap by 4 - 2 = 2 and fail; if the second runs
      // to (6,0) the overlap is 0, just the shared vertex.
      const double extentX = std::max(first.maxX - first.minX, second.maxX - second.minX);
      const double extentY = std::max(first.maxY - first.minY, second.maxY - second.minY);
      const double overlap =
          extentX >= extentY
              ? std::min(first.maxX, second.maxX) - std::max(first.minX, second.minX)
              : std::min(first.maxY, second.maxY) - std::max(first.minY, second.minY);
      if (overlap > 0.0 || (overlap == 0.0 && !neighbours)) return true;
    }
  }
  return false;
}

}  // namespace

bool polygonSelfIntersects(std::size_t pointCount, std::span<const Vec2> polygon) {
  if (pointCount < 3 || pointCount > polygon.size()) return true;
  std::vector<Vec2> starts(polygon.begin(),
                           polygon.begin() + static_cast<std::ptrdiff_t>(pointCount));
  std::vector<Vec2> ends(pointCount);
  for (std::size_t i = 0; i < pointCount; ++i)
    ends[i] = starts[(i + 1) % pointCount];
  return edgesSelfIntersect(starts, ends);
}

bool edgeLoopSelfIntersects(std::size_t edgeCount, const EdgeLoopView& loop) {
  if (edgeCount < 3) return true;
  if (loop.recordDoubles < 4) return true;
  // Testing firstPosition first keeps the unsigned subtraction from wrapping below zero.
  if (loop.firstPosition > loop.loopIndices.size() ||
      loop.loopIndices.size() - loop.firstPosition < edgeCount)
    return true;
  // Integer division counts whole records only, so an index below recordCount has all its doubles
  // in the table.
  const std::size_t recordCount = loop.edgeTable.size() / loop.recordDoubles;
  std::vector<Vec2> starts(edgeCount);
  std::vector<Vec2> ends(edgeCount);
  for (std::size_t i = 0; i < edgeCount; ++i) {
    const std::uint32_t edge = loop.loopIndices[loop.firstPosition + i];
    if (edge >= recordCount) return true;
    const double* record = loop.edgeTable.data() + edge * loop.recordDoubles;
    starts[i] = {record[0], record[1]};
    ends[i] = {record[2], record[3]};
  }
  return edgesSelfIntersect(starts, ends);
}

}  // namespace kv
