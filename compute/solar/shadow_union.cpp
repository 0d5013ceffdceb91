// Union of shadow pieces and the tracing of its boundary into closed rings: duplicates dropped,
// contradictions and ambiguous junctions refused, never a partial shadow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "compute/solar/box_tree.h"
#include "compute/solar/shadow_projection.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

// Rings need twice their signed area to reach this many squared ring tolerances.
constexpr double kMinRingAreaFactor = 4.0;

// The result is built anew, so rings traced before the fault never reach the caller.
PreparedShadow shadowUnionFailure(std::string message, std::uint64_t sourceCount) {
  PreparedShadow result;
  result.message = std::move(message);
  result.sourceCount = sourceCount;
  return result;
}

// Adds to the caller's running count rather than setting it, so one counter serves all pieces.
// Rings are closed, so each vertex stands for one edge and the sum can be held against an edge
// budget.
Aabb2 pieceBox(const SolarFootprint& piece, std::size_t& vertices) {
  Aabb2 box = Aabb2::empty();
  for (const std::vector<Vec2>& ring : piece.loops) {
    vertices += ring.size();
    for (const Vec2 p : ring)
      box.expand(p);
  }
  return box;
}

// Kept boundary edges found by where they start: points match when both coordinates differ by
// at most the ring tolerance, so a lookup visits the cells around the probed point.
class EdgeStartIndex {
 public:
  // Keeps a reference to the edges and indexes them by position, so the vector may grow and
  // reallocate but must outlive the index. An edge has to be in the vector before add() is called
  // with its position.
  EdgeStartIndex(const std::vector<BoundaryEdge>& edges, Aabb2 bounds, double tolerance)
      : edges_(edges), origin_{bounds.minX, bounds.minY}, tolerance_(tolerance) {}

  void add(std::uint32_t edge) {
    cells_[cellKey(cellOf(edges_[edge].x1, origin_.x), cellOf(edges_[edge].y1, origin_.y))]
        .push_back(edge);
  }

  // Calls visit(edge) for every indexed edge whose start matches p.
  template <typename Visit>
  void forEachStartingAt(Vec2 p, Visit visit) const {
    const std::int64_t cx = cellOf(p.x, origin_.x);
    const std::int64_t cy = cellOf(p.y, origin_.y);
    // A cell is one tolerance wide, so matching starts lie at most one cell apart on each axis.
    // With origin 0 and tolerance 1, a start at 0.9 is in cell 0 and a probe at 1.1 in cell 1, yet
    // they match.
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const auto cell = cells_.find(cellKey(cx + dx, cy + dy));
        if (cell == cells_.end()) continue;
        for (const std::uint32_t edge : cell->second) {
          // The cells only narrow the search; this test decides, and it also drops edges of a
          // distant cell that happens to share the key.
          if (matches({edges_[edge].x1, edges_[edge].y1}, p)) visit(edge);
        }
      }
    }
  }

  // Matching does not chain: a may match b and b match c while a and c are nearly two tolerances
  // apart.
  bool matches(Vec2 a, Vec2 b) const {
    return std::fabs(a.x - b.x) <= tolerance_ && std::fabs(a.y - b.y) <= tolerance_;
  }

 private:
  std::int64_t cellOf(double value, double origin) const {
    // floor, not truncation, keeps offsets either side of zero in different cells: -0.5 tolerances
    // gives cell -1 and 0.5 gives cell 0.
    return static_cast<std::int64_t>(std::floor((value - origin) / tolerance_));
  }
  static std::uint64_t cellKey(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
  }

  const std::vector<BoundaryEdge>& edges_;
  Vec2 origin_;
  double tolerance_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

std::string junctionMessage(Vec2 p) {
  char text[160];
  std::snprintf(text, sizeof text, "%.6f,%.6f", p.x, p.y);
  return std::string("Ambiguous junction after shadow set union at ") + text;
}

// Traces the kernel's boundary into rings; the message on failure.
std::optional<std::string> traceShadowRings(const std::vector<BoundaryEdge>& boundary,
                                            std::vector<std::vector<Vec2>>& rings) {
  Aabb2 bounds = Aabb2::empty();
  for (const BoundaryEdge& edge : boundary) {
    bounds.expand({edge.x1, edge.y1});
    bounds.expand({edge.x2, edge.y2});
  }
  // The tolerance grows with the drawing: an extent of 1000 gives 1e-7, while below an extent of 1
  // the floor of 1e-10 holds.
  const double extent = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  const double ringTolerance = std::max(extent * 1e-10, 1e-10);

  std::vector<BoundaryEdge> kept;
  kept.reserve(boundary.size());
  // The index starts over an empty list and gains each edge as it is accepted, so an edge is
  // compared only with those kept before it.
  EdgeStartIndex index(kept, bounds, ringTolerance);
  for (const BoundaryEdge& edge : boundary) {
    const Vec2 start{edge.x1, edge.y1};
    const Vec2 end{edge.x2, edge.y2};
    bool duplicate = false;
    index.forEachStartingAt(start, [&](std::uint32_t k) {
      duplicate = duplicate || index.matches({kept[k].x2, kept[k].y2}, end);
    });
    if (duplicate) continue;
    bool reversed = false;
    // A kept edge that starts at this one's end and ends at its start is the same segment run the
    // other way, which would put the shadow on both sides of it.
    index.forEachStartingAt(end, [&](std::uint32_t k) {
      reversed = reversed || index.matches({kept[k].x2, kept[k].y2}, start);
    });
    if (reversed) return "Contradictory shadow boundary orientation";
    kept.push_back(edge);
    index.add(static_cast<std::uint32_t>(kept.size() - 1));
  }

  std::vector<std::uint8_t> used(kept.size(), 0);
  // Used marks are never cleared, so this only moves forward and the search for ring starts costs
  // one pass over the edges in total.
  std::size_t firstUnused = 0;
  while (true) {
    while (firstUnused < kept.size() && used[firstUnused] != 0)
      ++firstUnused;
    if (firstUnused == kept.size()) return std::nullopt;
    std::uint32_t current = static_cast<std::uint32_t>(firstUnused);
    used[current] = 1;
    const Vec2 first{kept[current].x1, kept[current].y1};
    std::vector<Vec2> ring{first};
    // The closing point is not stored again: a square traced from four edges gives four points.
    while (!index.matches({kept[current].x2, kept[current].y2}, first)) {
      const Vec2 end{kept[current].x2, kept[current].y2};
      std::size_t found = 0;
      std::uint32_t next = 0;
      index.forEachStartingAt(end, [&](std::uint32_t k) {
        // Edges already taken do not count, so a vertex shared with a finished ring is no longer a
        // junction.
        if (used[k] != 0) return;
        ++found;
        next = k;
      });
      if (found == 0) return "Open shadow boundary; no SURFACE published";
      // Two ways on would mean guessing which ring the edge belongs to, so the whole trace is
      // given up.
      if (found > 1) return junctionMessage(end);
      current = next;
      used[current] = 1;
      ring.push_back({kept[current].x1, kept[current].y1});
    }
    if (ring.size() < 3) return "Degenerate shadow loop";
    double twiceArea = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k)
      twiceArea += cross(ring[k], ring[(k + 1) % ring.size()]);
    // The magnitude is tested, so rings of either winding pass. With a tolerance of 1e-7 the least
    // accepted twice-area is 4e-14.
    if (std::fabs(twiceArea) < kMinRingAreaFactor * ringTolerance * ringTolerance)
      return "Zero area shadow boundary";
    rings.push_back(std::move(ring));
  }
}

}  // namespace

PreparedShadow unionShadowPolygons(std::span<const SolarFootprint> pieces,
                                   std::uint64_t sourceCount, std::size_t edgeBudget) {
  // The caller can lower the cap but not raise it.
  const std::size_t budget = std::min(edgeBudget, kSolarEdgeBudgetCap);
  std::vector<Aabb2> boxes;
  boxes.reserve(pieces.size());
  std::size_t vertices = 0;
  Aabb2 unionBox = Aabb2::empty();
  for (const SolarFootprint& piece : pieces) {
    boxes.push_back(pieceBox(piece, vertices));
    unionBox.include(boxes.back());
  }
  if (vertices > budget)
    return shadowUnionFailure("Projected Solar edges exceed configured budget", sourceCount);
  if (vertices > kShadowClusterVertexCount && unionBox.isValid()) {
    const double extent = std::max(unionBox.maxX - unionBox.minX, unionBox.maxY - unionBox.minY);
    const std::vector<std::vector<std::uint32_t>> groups =
        groupOverlappingBoxes(boxes, std::max(extent * 1e-11, 1e-10));
    // A single group would send the same pieces down again without end, so recursion needs at
    // least two.
    if (groups.size() >= 2) {
      PreparedShadow combined;
      combined.sourceCount = sourceCount;
      std::vector<SolarFootprint> members;
      for (const std::vector<std::uint32_t>& group : groups) {
        members.clear();
        for (const std::uint32_t index : group)
          members.push_back(pieces[index]);
        // The part gets a source count of 0 because the full count is already set on the combined
        // result. The budget was checked against all pieces above, and a part may split again.
        PreparedShadow part = unionShadowPolygons(members, 0, budget);
        // One failed group discards the rings already gathered from the others.
        if (!part.ok) return shadowUnionFailure(std::move(part.message), sourceCount);
        combined.boundaryEdgeCount += part.boundaryEdgeCount;
        for (std::vector<Vec2>& ring : part.loops)
          combined.loops.push_back(std::move(ring));
      }
      combined.ok = true;
      return combined;
    }
  }
  const FootprintUnionResult boundary = unionFootprintBoundary(pieces, budget);
  if (!boundary.ok) return shadowUnionFailure("Shadow set union: " + boundary.message, sourceCount);
  if (boundary.edges.empty()) return shadowUnionFailure("No drawable shadow boundary", sourceCount);
  PreparedShadow result;
  result.sourceCount = sourceCount;
  // On failure the rings in result.loops are abandoned with it, but the edge count is still
  // reported.
  if (std::optional<std::string> failure = traceShadowRings(boundary.edges, result.loops)) {
    PreparedShadow failed = shadowUnionFailure(std::move(*failure), sourceCount);
    failed.boundaryEdgeCount = boundary.edges.size();
    return failed;
  }
  result.boundaryEdgeCount = boundary.edges.size();
  result.ok = true;
  return result;
}

}  // namespace kv
