// The LINE arrangement: pair tests, junction splits, half-edges, pruning, rotation order and
// face tracing, then the kernel's check that the faces make a decidable region.
#include "compute/solar/solar_line_arrangement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "compute/solar/box_tree.h"
#include "compute/solar/split_parameters.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

// Bounds the sine of the angle between two directions, so the parallel test does not depend on how
// long the lines are.
constexpr double kLineParallelRatio = 1e-14;
// Parameters strictly inside this band are interior to a line, not at its ends.
constexpr double kInteriorBand = 1e-12;

using ArrangementFailure = std::optional<std::string>;

Vec2 lineStart(const SolarLineSegment& line) {
  return {line.x1, line.y1};
}
Vec2 lineEnd(const SolarLineSegment& line) {
  return {line.x2, line.y2};
}

bool isInterior(double s) {
  return s > kInteriorBand && s < 1.0 - kInteriorBand;
}

// One direction of travel along a split segment. Origin and target number vertices of the snap
// index; twin and next number entries of the half-edge list. Next stays 0 until linkNextEdges sets
// it, and twins die together.
struct HalfEdge {
  std::uint32_t origin = 0;
  std::uint32_t target = 0;
  std::uint32_t twin = 0;
  std::uint32_t next = 0;
  bool alive = true;
};

// Holds the state of one arrangement; run fits a single call, because the half-edge lists are not
// emptied. Each step needs the one before: splits give half-edges, pruning leaves no vertex with a
// single live edge, sorting by angle makes the next links possible, and those links are walked
// into faces.
class LineArrangement {
 public:
  LineArrangement(std::span<const SolarLineSegment> lines, double tolerance)
      : lines_(lines), tolerance_(tolerance), snap_(tolerance) {}

  ArrangementFailure run(std::vector<std::vector<Vec2>>& faces) {
    splits_.assign(lines_.size(), {0.0, 1.0});
    if (ArrangementFailure failure = testPairs()) return failure;
    if (ArrangementFailure failure = buildHalfEdges()) return failure;
    pruneDanglingEdges();
    if (ArrangementFailure failure = orderRotations()) return failure;
    if (ArrangementFailure failure = linkNextEdges()) return failure;
    return traceBoundedFaces(faces);
  }

 private:
  ArrangementFailure testPairs() {
    const std::size_t count = lines_.size();
    std::vector<Aabb2> boxes;
    std::optional<BoxTree> tree;
    // From kIndexedEdgeCount lines on, the box tree replaces the all-pairs scan. The tolerance
    // goes into the query because a line ending just short of another must still be a candidate.
    if (count >= kIndexedEdgeCount) {
      boxes.reserve(count);
      for (const SolarLineSegment& line : lines_) {
        boxes.push_back({std::min(line.x1, line.x2), std::min(line.y1, line.y2),
                         std::max(line.x1, line.x2), std::max(line.y1, line.y2)});
      }
      tree.emplace(boxes);
    }
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < count; ++i) {
      const Vec2 di = lineEnd(lines_[i]) - lineStart(lines_[i]);
      if (!(length(di) > tolerance_)) return "Zero-length LINE";
      if (tree) {
        tree->querySorted(boxes[i], tolerance_, candidates);
      } else {
        candidates.clear();
        for (std::size_t j = i + 1; j < count; ++j)
          candidates.push_back(static_cast<std::uint32_t>(j));
      }
      for (const std::uint32_t j : candidates) {
        if (j <= i) continue;
        if (ArrangementFailure failure = testPair(i, j)) return failure;
      }
    }
    return std::nullopt;
  }

  ArrangementFailure testPair(std::size_t i, std::size_t j) {
    const Vec2 e = lineStart(lines_[i]);
    const Vec2 di = lineEnd(lines_[i]) - e;
    const Vec2 g = lineStart(lines_[j]);
    const Vec2 dj = lineEnd(lines_[j]) - g;
    const Vec2 delta = g - e;
    const double c = cross(di, dj);
    // Parallel lines clash only when they also lie on one line and share a stretch. Both ends of j
    // are projected onto i as fractions: i from 0 to 10 and j from 8 to 15 give 0.8 and 1.5, an
    // overlap of 10 * (1 - 0.8) = 2, which is refused. Lines that meet end to end give 0 and pass.
    if (std::fabs(c) <= length(di) * length(dj) * kLineParallelRatio) {
      if (std::fabs(cross(di, delta)) <= length(delta) * length(di) * kLineParallelRatio) {
        const double s0 = dot(g - e, di) / lengthSquared(di);
        const double s1 = dot(g + dj - e, di) / lengthSquared(di);
        const double overlap =
            length(di) * (std::min(std::max(s0, s1), 1.0) - std::max(std::min(s0, s1), 0.0));
        if (overlap > tolerance_)
          return "Coincident/overlapping LINE spans need exact arrangement normalization";
      }
    } else {
      // Solves e + t * di = g + u * dj. For (0,0)-(4,4) and (0,4)-(4,0), c is -32 and t and u are
      // both 0.5, a crossing inside both lines. When one line merely ends on the other, t or u
      // lies at an end and the pair goes on to the junction tests.
      const double t = cross(delta, dj) / c;
      const double u = cross(delta, di) / c;
      if (isInterior(t) && isInterior(u))
        return "Interior crossing requires explicit noding; not a T-junction";
    }
    addJunction(j, g, dj, e);
    addJunction(j, g, dj, e + di);
    addJunction(i, e, di, g);
    addJunction(i, e, di, g + dj);
    return std::nullopt;
  }

  // p touching the interior of the line from a along d splits it there.
  void addJunction(std::size_t line, Vec2 a, Vec2 d, Vec2 p) {
    // Line j can get here before its own turn at the zero-length test in testPairs, so the
    // division below needs this guard.
    if (!(length(d) > tolerance_)) return;
    const double s = dot(p - a, d) / lengthSquared(d);
    // Ends are left out since 0 and 1 are already in the list. On (0,0)-(10,0) the point (4,0)
    // gives 40 / 100 = 0.4 and is added.
    if (!(s >= 0.0 && s <= 1.0) || !isInterior(s)) return;
    if (distance(p, a + d * s) > tolerance_) return;
    splits_[line].push_back(s);
  }

  ArrangementFailure buildHalfEdges() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Vec2 a = lineStart(lines_[i]);
      const Vec2 d = lineEnd(lines_[i]) - a;
      const double lineLength = length(d);
      std::vector<double>& params = splits_[i];
      // Junctions were appended after 0 and 1 in pair order, possibly twice. The loop below takes
      // neighbours as segments, so it relies on this call for ascending, spaced values.
      keepSpacedSplitParameters(params, lineLength, tolerance_);
      if (params.size() < 2) return "Zero-length split segment";
      for (std::size_t k = 0; k + 1 < params.size(); ++k) {
        // Snapping gives lines that meet the same vertex number, which is what connects them.
        // Parameters 0, 0.4 and 1 make two segments and four half-edges.
        const std::uint32_t from = snap_.findOrAdd(a + d * params[k]);
        const std::uint32_t to = snap_.findOrAdd(a + d * params[k + 1]);
        if (from == to) return "Collapsed segment after junction split";
        const auto forward = static_cast<std::uint32_t>(halfEdges_.size());
        halfEdges_.push_back({from, to, forward + 1, 0, true});
        halfEdges_.push_back({to, from, forward, 0, true});
        outgoing_.resize(snap_.points().size());
        outgoing_[from].push_back(forward);
        outgoing_[to].push_back(forward + 1);
      }
    }
    outgoing_.resize(snap_.points().size());
    return std::nullopt;
  }

  // Open chains and trees have no face: their edges are removed from their free ends inwards.
  void pruneDanglingEdges() {
    std::vector<std::size_t> degree(outgoing_.size());
    std::vector<std::uint32_t> work;
    for (std::uint32_t v = 0; v < outgoing_.size(); ++v) {
      degree[v] = outgoing_[v].size();
      if (degree[v] == 1) work.push_back(v);
    }
    // The list grows during the walk, hence the index. A vertex queued with degree 1 may have
    // dropped to 0 since, like the second end of a lone segment, and is skipped.
    for (std::size_t w = 0; w < work.size(); ++w) {
      const std::uint32_t v = work[w];
      if (degree[v] != 1) continue;
      for (const std::uint32_t e : outgoing_[v]) {
        if (!halfEdges_[e].alive) continue;
        halfEdges_[e].alive = false;
        halfEdges_[halfEdges_[e].twin].alive = false;
        --degree[v];
        const std::uint32_t far = halfEdges_[e].target;
        // Queues a vertex just as it falls from 2 to 1. A tail A-B-C tied to a loop at C loses
        // A-B, then B-C; C falls from 3 to 2 and the loop stays.
        if (degree[far]-- == 2) work.push_back(far);
      }
    }
  }

  // Leaves each vertex with its live half-edges in counter-clockwise order, by atan2 from -pi to
  // pi; linkNextEdges depends on that order.
  ArrangementFailure orderRotations() {
    const std::vector<Vec2>& points = snap_.points();
    for (std::uint32_t v = 0; v < outgoing_.size(); ++v) {
      std::vector<std::uint32_t>& list = outgoing_[v];
      std::erase_if(list, [&](std::uint32_t e) { return !halfEdges_[e].alive; });
      const auto direction = [&](std::uint32_t e) {
        return points[halfEdges_[e].target] - points[v];
      };
      std::vector<std::pair<double, std::uint32_t>> byAngle;
      byAngle.reserve(list.size());
      for (const std::uint32_t e : list) {
        const Vec2 d = direction(e);
        byAngle.push_back({std::atan2(d.y, d.x), e});
      }
      std::sort(byAngle.begin(), byAngle.end());
      for (std::size_t k = 0; k < byAngle.size(); ++k)
        list[k] = byAngle[k].second;
      // Each ray is checked against its successor, wrapping round, so equal directions on both
      // sides of the pi seam are found as well. The dot test lets opposite rays pass, as at a
      // vertex in the middle of a straight line.
      for (std::size_t k = 0; list.size() >= 2 && k < list.size(); ++k) {
        const Vec2 a = direction(list[k]);
        const Vec2 b = direction(list[(k + 1) % list.size()]);
        if (std::fabs(cross(a, b)) <= length(a) * length(b) * kLineParallelRatio && dot(a, b) > 0.0)
          return "Ambiguous collinear half-edge rays";
      }
    }
    return std::nullopt;
  }

  // The next half-edge turns as far clockwise as possible, which keeps each face on the left.
  ArrangementFailure linkNextEdges() {
    for (std::uint32_t e = 0; e < halfEdges_.size(); ++e) {
      HalfEdge& edge = halfEdges_[e];
      if (!edge.alive) continue;
      const std::vector<std::uint32_t>& list = outgoing_[edge.target];
      const auto at = std::find(list.begin(), list.end(), edge.twin);
      if (at == list.end()) return "Broken half-edge adjacency";
      // With rays at 0, 90 and 180 degrees, an edge whose twin points to 90 continues along 0; one
      // whose twin points to 0 wraps round to 180.
      edge.next = at == list.begin() ? list.back() : *(at - 1);
    }
    return std::nullopt;
  }

  // Walks the next links from each unvisited live half-edge. A lone triangle has six half-edges in
  // two cycles: the inner one runs counter-clockwise and is kept, the outer one has negative area
  // and is dropped.
  ArrangementFailure traceBoundedFaces(std::vector<std::vector<Vec2>>& faces) {
    const std::vector<Vec2>& points = snap_.points();
    std::vector<std::uint8_t> visited(halfEdges_.size(), 0);
    for (std::uint32_t start = 0; start < halfEdges_.size(); ++start) {
      if (!halfEdges_[start].alive || visited[start] != 0) continue;
      std::vector<Vec2> face;
      std::uint32_t e = start;
      std::size_t steps = 0;
      do {
        if (visited[e] != 0) return "Non-manifold half-edge cycle";
        if (++steps > halfEdges_.size()) return "Unclosed face after noding";
        visited[e] = 1;
        face.push_back(points[halfEdges_[e].origin]);
        e = halfEdges_[e].next;
      } while (e != start);
      if (face.size() < 3) return "Unclosed face after noding";
      // Outer cycles are tested too, before their sign is known: two triangles sharing one corner
      // are refused, because the cycle around them passes that corner twice.
      if (touchesItself(face)) return "Self-touching face; material semantics ambiguous";
      double twiceArea = 0.0;
      for (std::size_t k = 0; k < face.size(); ++k)
        twiceArea += cross(face[k], face[(k + 1) % face.size()]);
      if (!(std::fabs(twiceArea) > tolerance_ * tolerance_)) return "Degenerate bounded face";
      if (twiceArea > 0.0) faces.push_back(std::move(face));
    }
    if (faces.empty()) return "No certified bounded LINE faces";
    return std::nullopt;
  }

  // Two points of one face within the tolerance: sorted by x, only neighbours within the
  // tolerance along x need comparing.
  bool touchesItself(const std::vector<Vec2>& face) const {
    std::vector<Vec2> sorted = face;
    std::sort(sorted.begin(), sorted.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
    for (std::size_t a = 0; a < sorted.size(); ++a) {
      for (std::size_t b = a + 1; b < sorted.size() && sorted[b].x - sorted[a].x <= tolerance_;
           ++b) {
        if (distance(sorted[a], sorted[b]) <= tolerance_) return true;
      }
    }
    return false;
  }

  std::span<const SolarLineSegment> lines_;
  double tolerance_;
  VertexSnapIndex snap_;
  std::vector<std::vector<double>> splits_;
  std::vector<HalfEdge> halfEdges_;
  std::vector<std::vector<std::uint32_t>> outgoing_;
};

ArrangementFailure validateLines(std::span<const SolarLineSegment> lines, double height,
                                 double& tolerance) {
  if (!std::isfinite(height) || !(height > 0.0)) return "Invalid solar height";
  if (lines.size() < kMinArrangedLines || lines.size() > kMaxArrangedLines)
    return "LINE proxy requires 3..65535 edges";
  Aabb2 bounds = Aabb2::empty();
  for (const SolarLineSegment& line : lines) {
    if (!isFinite(lineStart(line)) || !isFinite(lineEnd(line))) return "Nonfinite LINE endpoint";
    bounds.expand(lineStart(line));
    bounds.expand(lineEnd(line));
  }
  const double extent = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  if (!std::isfinite(extent) || !(extent > 0.0)) return "Degenerate LINE domain";
  // An extent of 1,000 gives a tolerance of 1e-8, while extents under 10 stay at the floor of
  // 1e-10.
  tolerance = std::max(extent * 1e-11, 1e-10);
  return std::nullopt;
}

}  // namespace

std::uint32_t VertexSnapIndex::findOrAdd(Vec2 point) {
  std::uint32_t best = ~0u;
  const auto end = byX_.upper_bound(point.x + tolerance_);
  // The window is ordered by x, not by number, so it is scanned to its end for the lowest index:
  // with vertices 3 and 1 both in reach, the point becomes 1. A vertex keeps the coordinates of
  // its first point.
  for (auto it = byX_.lower_bound(point.x - tolerance_); it != end; ++it) {
    if (it->second < best && distance(points_[it->second], point) <= tolerance_) best = it->second;
  }
  if (best != ~0u) return best;
  const auto index = static_cast<std::uint32_t>(points_.size());
  points_.push_back(point);
  byX_.emplace(point.x, index);
  return index;
}

bool arrangeSolarLines(std::span<const SolarLineSegment> lines, double height,
                       std::vector<SolarFootprint>& footprints, LineArrangementStats* stats) {
  const auto refuse = [&](std::string reason) {
    if (stats != nullptr) stats->reason = std::move(reason);
    return false;
  };
  double tolerance = 0.0;
  if (ArrangementFailure failure = validateLines(lines, height, tolerance))
    return refuse(std::move(*failure));
  std::vector<std::vector<Vec2>> faces;
  if (ArrangementFailure failure = LineArrangement(lines, tolerance).run(faces))
    return refuse(std::move(*failure));
  SolarFootprint footprint{std::move(faces), height};
  // The union runs as a check: its boundary is discarded and just ok and message are used.
  // Appending comes after it, so a refusal leaves the caller's footprints as they were.
  const FootprintUnionResult membership =
      unionFootprintBoundary(std::span<const SolarFootprint>(&footprint, 1), kSolarEdgeBudgetCap);
  if (!membership.ok) return refuse("Face membership failed: " + membership.message);
  footprints.push_back(std::move(footprint));
  if (stats != nullptr) stats->reason.clear();
  return true;
}

}  // namespace kv
