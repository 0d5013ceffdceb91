// The leak screen: input checks, welding of wall ends into a graph, the closed contours and the
// source's place among them, then the grid run.
#include "compute/leak/pathway_screening.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "compute/leak/internal/leak_grid.h"
#include "core/geometry/aabb2.h"
#include "core/polygon/closed_loops.h"

namespace kv::vqm_leak {
namespace {

// Hands the same result back so that a failed check can refuse and return in one statement. Only
// ok and message change, so fields filled earlier, such as cellSize, still reach the caller.
PathwayResult& refuse(PathwayResult& result, const char* message) {
  result.ok = false;
  result.message = message;
  return result;
}

// Wall ends within the tolerance of one another become one vertex of the contour graph.
class WallWelder {
 public:
  explicit WallWelder(double tolerance) : tolerance_(tolerance) {}

  // The vertex of the point: the first point of its key makes it, later ones reuse it.
  std::uint32_t weldVertex(Vec2 point) {
    // The key is the point rounded to whole multiples of the tolerance. With tolerance 0.01, x
    // values 0.996 and 1.004 both give 100 and share a vertex if their y keys match too. The
    // quotient must fit a long long, which the ratio check in simulatePathways bounds before any
    // weld.
    const std::pair<long long, long long> key{std::llround(point.x / tolerance_),
                                              std::llround(point.y / tolerance_)};
    // The size before the push is the index the new point is about to get, so map and vector must
    // grow together.
    const auto [it, added] =
        vertexOfKey_.try_emplace(key, static_cast<std::uint32_t>(vertices_.size()));
    if (added) vertices_.push_back(point);
    return it->second;
  }

  const std::vector<Vec2>& vertices() const { return vertices_; }

 private:
  double tolerance_;
  std::map<std::pair<long long, long long>, std::uint32_t> vertexOfKey_;
  std::vector<Vec2> vertices_;
};

double largestAbsolute(const WallSegment& wall) {
  return std::max({std::fabs(wall.x1), std::fabs(wall.y1), std::fabs(wall.x2), std::fabs(wall.y2)});
}

// Only kInside lets the run go on to the grid; the two corrupt values report loop data whose
// indices fall out of range.
enum class SourcePlace { kInside, kTouching, kOutsideOrVoid, kCorruptLoop, kCorruptEdge };

// Where the source lies among the loops: on an edge, inside an odd number of loops (in the
// envelope), or inside none or an even number (outside, or in a void).
SourcePlace placeSource(const OwnedClosedLoops& loops, const std::vector<LoopEdge>& edges,
                        const std::vector<Vec2>& vertices, Vec2 s, double t) {
  // Touching is noted rather than returned at once, so corrupt data in a later loop is still
  // reported first.
  bool touched = false;
  std::uint64_t containing = 0;
  for (std::uint64_t l = 0; l < loops.set.loopCount; ++l) {
    const ClosedLoop& loop = loops.set.loops[l];
    // Comparing against the difference avoids a sum that could wrap; the first test keeps that
    // difference from going below zero.
    if (loop.firstEdge > loops.set.edgesInLoops ||
        loop.edgeCount > loops.set.edgesInLoops - loop.firstEdge) {
      return SourcePlace::kCorruptLoop;
    }
    bool inside = false;
    for (std::uint64_t e = loop.firstEdge; e < loop.firstEdge + loop.edgeCount; ++e) {
      const std::uint32_t edgeIndex = loops.set.loopEdges[e];
      if (edgeIndex >= edges.size()) return SourcePlace::kCorruptEdge;
      const Vec2 a = vertices[edges[edgeIndex].a];
      const Vec2 b = vertices[edges[edgeIndex].b];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      const double length = std::hypot(dx, dy);
      if (length > 0.0) {
        // Both values carry an extra factor of length, so the tolerance is scaled by length
        // instead of dividing. For a = (0,0), b = (4,0), s = (2,0.005) and t = 0.01, along is 8,
        // within -0.04 to 16.04, and across is 0.02, below 0.04: the source touches.
        const double along = (s.x - a.x) * dx + (s.y - a.y) * dy;
        const double across = std::fabs((s.x - a.x) * dy - (s.y - a.y) * dx);
        if (along >= -length * t && along <= length * length + length * t && across <= length * t)
          touched = true;
      }
      // Counts crossings of a ray running from the source towards +x. The half-open test on y
      // counts a vertex shared by a rising pair of edges once, and skips horizontal edges, so dy
      // is never zero in the division.
      if ((s.y < a.y) != (s.y < b.y) && s.x < a.x + (s.y - a.y) * dx / dy) inside = !inside;
    }
    if (inside) ++containing;
  }
  if (touched) return SourcePlace::kTouching;
  // A source within an outer contour and one inner contour is in two loops, hence in a void; a
  // third loop around it makes it inside again.
  return containing % 2 == 1 ? SourcePlace::kInside : SourcePlace::kOutsideOrVoid;
}

}  // namespace

PathwayResult simulatePathways(std::span<const WallSegment> walls, Vec2 source, double cellSize,
                               std::uint64_t iterations) {
  PathwayResult result;
  result.cellSize = cellSize;
  const double h = cellSize;
  if (walls.size() < kMinPathwayWalls || walls.size() > kMaxPathwayWalls ||
      !std::isfinite(source.x) || !std::isfinite(source.y) || !std::isfinite(h) || !(h > 0.0) ||
      iterations < 1 || iterations > kMaxPathwayIterations) {
    return refuse(result, "Invalid walls, grid size or iteration count");
  }

  // The tolerance scales with the cell size, so a coarser grid also welds wider gaps in the
  // contours.
  const double t = h * kWeldToleranceFactor;
  WallWelder welder(t);
  std::vector<LoopEdge> edges;
  Aabb2 box;
  for (const WallSegment& wall : walls) {
    for (const double value : {wall.x1, wall.y1, wall.x2, wall.y2}) {
      if (!std::isfinite(value) || std::fabs(value) > kMaxWallCoordinate)
        return refuse(result, "Invalid wall coordinates");
    }
    if (largestAbsolute(wall) / t > kMaxCoordinateToleranceRatio)
      return refuse(result, "Wall coordinate/tolerance ratio exceeds safe indexing range");
    // The box grows before short walls are skipped, so they still count towards the grid's extent.
    box.expand({wall.x1, wall.y1});
    box.expand({wall.x2, wall.y2});
    if (std::hypot(wall.x2 - wall.x1, wall.y2 - wall.y1) <= t) continue;
    const std::uint32_t a = welder.weldVertex({wall.x1, wall.y1});
    const std::uint32_t b = welder.weldVertex({wall.x2, wall.y2});
    // A wall just over the tolerance can still weld both ends into one vertex; it is a point,
    // and a loop edge from a vertex to itself would fail the whole contour check.
    if (a != b) edges.push_back({a, b});
  }
  if (edges.size() < 3 ||
      !(source.x > box.minX && source.x < box.maxX && source.y > box.minY && source.y < box.maxY)) {
    return refuse(result, "Place the source inside a wall envelope");
  }

  OwnedClosedLoops loops;
  const std::vector<Vec2>& vertices = welder.vertices();
  if (extractClosedLoops(vertices.data(), vertices.size(), edges.data(), edges.size(),
                         &loops.set) != 0) {
    return refuse(result, "Wall contour validation failed");
  }
  // Stored before the source is placed, so a refusal below still reports both counts.
  result.closedBoundaries = loops.set.loopCount;
  result.openEdges = loops.set.edgesOutsideLoops;
  // Without a closed loop the walls are still simulated, and the box test above is the only check
  // on the source's place.
  if (loops.set.loopCount > 0) {
    switch (placeSource(loops, edges, vertices, source, t)) {
      case SourcePlace::kInside:
        break;
      case SourcePlace::kTouching:
        return refuse(result, "Leak source touches a closed wall boundary");
      case SourcePlace::kOutsideOrVoid:
        return refuse(result,
                      "Leak source lies outside closed wall contours or within an interior void");
      case SourcePlace::kCorruptLoop:
        return refuse(result, "Corrupt wall loop topology");
      case SourcePlace::kCorruptEdge:
        return refuse(result, "Corrupt wall edge reference");
    }
  }

  const double width = box.maxX - box.minX;
  const double height = box.maxY - box.minY;
  const double largestBoxCoordinate = std::max(
      {std::fabs(box.minX), std::fabs(box.minY), std::fabs(box.maxX), std::fabs(box.maxY)});
  if (width / h > kMaxExtentCells || height / h > kMaxExtentCells ||
      largestBoxCoordinate / t > kMaxCoordinateToleranceRatio) {
    return refuse(result, "Grid or topology coordinate resolution exceeds safety limits");
  }
  // A width of 10.2 with cells of 0.5 gives 20.4, rounded up to 21 before the margin is added. The
  // counts stay doubles until the range check has passed, so the casts below cannot overflow.
  const double nxCells = std::ceil(width / h) + kGridMarginTotal;
  const double nyCells = std::ceil(height / h) + kGridMarginTotal;
  if (nxCells < kMinGridCells || nxCells > kMaxGridCells || nyCells < kMinGridCells ||
      nyCells > kMaxGridCells) {
    return refuse(result, "Grid exceeds 192x192; increase cell size");
  }

  LeakGrid grid(static_cast<std::uint32_t>(nxCells), static_cast<std::uint32_t>(nyCells), h,
                {box.minX - kGridMarginBelow * h, box.minY - kGridMarginBelow * h});
  // Takes every wall, including those too short for the contour graph. Links must be blocked
  // before diffusion, which reads their coefficients.
  for (const WallSegment& wall : walls)
    grid.blockLinks(wall);
  grid.release(source);
  grid.diffuse(iterations);
  grid.readOut(box, result);
  // Each flux leaves one cell and enters its neighbour, so the total should drift only by
  // rounding. A NaN error also fails this comparison; cells and exits stay in the result either
  // way.
  result.ok = result.conservationError < kConservationTolerance;
  if (!result.ok) result.message = "Mass conservation failed";
  return result;
}

}  // namespace kv::vqm_leak
