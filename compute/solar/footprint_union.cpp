// Union boundary: flatten the rings into edges, node every pair that meets, split the edges at
// the nodes and keep each sub-edge whose two sides classify differently.
#include "compute/solar/footprint_union.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "compute/solar/box_tree.h"
#include "compute/solar/side_walk.h"
#include "compute/solar/split_parameters.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

// Turns footprint rings into the directed boundary edges of their union, and also answers where a
// single point lies. A union request goes through runUnionKernel, which validates and flattens the
// rings, derives the tolerance from their extent, calls itself per cluster for large inputs and
// otherwise runs UnionKernel. In there, noding fills the shared split lists before the side
// classification cuts the edges at them, so that order must stay. The classifier counts ray
// crossings per footprint and serves both the kernel and the point query. A failure travels up as
// an optional message, and the first one discards all edges found so far.
constexpr double kParallelRatio = 1e-15;
// Both this ratio and the near-coincident one below bound the second edge's distance from the
// first edge's line, divided by the second edge's length.
constexpr double kCollinearRatio = 1e-12;
// Parallel edges closer than this (relative to their lengths) but not collinear cannot be
// ordered reliably in doubles.
constexpr double kNearCoincidentRatio = 1e-9;
// In units of the edge parameter, so the slack grows with the edge: 1e-12 on a 1000-unit edge is
// 1e-9 units.
constexpr double kCrossingSlack = 1e-12;

// The noding's answers from the box tree are kept for the side classification up to this many
// per edge on average; beyond, the tree is asked again.
constexpr std::size_t kKeptNearbyPerEdge = 64;

// Reported for two limits: too many input sides and too many split parameters.
constexpr const char* kTooManyEdges = "Too many boundary edges for verified reference kernel";

using FootprintRefs = std::vector<const SolarFootprint*>;

FootprintUnionResult unionFailure(std::string message) {
  FootprintUnionResult result;
  result.message = std::move(message);
  return result;
}

Vec2 edgeStart(const BoundaryEdge& e) {
  return {e.x1, e.y1};
}
Vec2 edgeEnd(const BoundaryEdge& e) {
  return {e.x2, e.y2};
}

Aabb2 edgeBox(const BoundaryEdge& e) {
  return {std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2)};
}

// Distance to the closed segment, the projection clamped to its ends.
double distanceToClosedSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = lengthSquared(d);
  // A zero-length segment takes t = 0 and yields the distance to a, which avoids dividing by zero.
  const double t = len2 > 0.0 ? std::clamp(dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
  return distance(p, a + d * t);
}

bool edgeBefore(const BoundaryEdge& a, const BoundaryEdge& b) {
  return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
}

// Parallel arrays: owners[k] is the footprint of edges[k], counted within the list passed to this
// kernel run. In a clustered run that is the position inside the group, not in the caller's full
// list.
struct KernelInput {
  std::vector<BoundaryEdge> edges;
  std::vector<std::uint32_t> owners;
};

// Validates the footprints in order and flattens their ring sides; the message on failure.
std::optional<std::string> flattenFootprints(const FootprintRefs& footprints, std::size_t budget,
                                             KernelInput& input) {
  for (std::size_t f = 0; f < footprints.size(); ++f) {
    const SolarFootprint& footprint = *footprints[f];
    // The height takes no part in the union itself; it is only checked here.
    if (!std::isfinite(footprint.height) || !(footprint.height > 0.0))
      return "Missing positive solar height";
    if (footprint.loops.empty()) return "Footprint has no closed loops";
    for (const std::vector<Vec2>& ring : footprint.loops) {
      if (ring.size() < 3) return "Open or degenerate footprint";
      for (const Vec2 p : ring) {
        if (!isFinite(p)) return "Nonfinite CAD coordinate";
      }
      for (std::size_t i = 0; i < ring.size(); ++i) {
        // Tested before each push, so exactly budget sides are accepted: with a budget of 4 a
        // square passes and a fifth side fails.
        if (input.edges.size() >= budget) return kTooManyEdges;
        const Vec2 a = ring[i];
        // The modulo closes the ring: in a ring of 4, vertex 3 pairs with vertex 0. A ring that
        // repeats its first point at the end gets a zero-length side here, which nodeEdge refuses.
        const Vec2 b = ring[(i + 1) % ring.size()];
        input.edges.push_back({a.x, a.y, b.x, b.y});
        input.owners.push_back(static_cast<std::uint32_t>(f));
      }
    }
  }
  return std::nullopt;
}

Aabb2 footprintBox(const SolarFootprint& footprint) {
  Aabb2 box = Aabb2::empty();
  for (const std::vector<Vec2>& ring : footprint.loops) {
    for (const Vec2 p : ring)
      box.expand(p);
  }
  return box;
}

// Keeps a reference to the input, which must outlive the kernel. Split lists and lengths are
// indexed by input edge.
class UnionKernel {
 public:
  // The probe offset must stay well above the tolerance, or a probe would count as lying on its
  // own edge. An extent of 100 with tolerance 1e-9 gives 1e-6; for tiny extents the floor of 8
  // tolerances takes over.
  UnionKernel(const KernelInput& input, std::size_t footprintCount, double extent, double tolerance)
      : input_(input),
        footprintCount_(footprintCount),
        tolerance_(tolerance),
        probeOffset_(std::max(extent * 1e-8, 8.0 * tolerance)) {}

  FootprintUnionResult run() {
    const std::size_t count = input_.edges.size();
    std::vector<Aabb2> boxes(count);
    for (std::size_t i = 0; i < count; ++i)
      boxes[i] = edgeBox(input_.edges[i]);
    const BoxTree tree(boxes);
    // Seeding each list with the edge's own ends makes an edge that meets nothing come out as one
    // whole sub-edge.
    splits_.assign(count, {0.0, 1.0});
    lengths_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      lengths_[i] = length(edgeEnd(input_.edges[i]) - edgeStart(input_.edges[i]));
    splitCount_ = 2 * count;
    NearbyEdges nearby;
    if (std::optional<std::string> failure = node(boxes, tree, nearby))
      return unionFailure(std::move(*failure));
    FootprintClassifier classifier(input_.edges, input_.owners, footprintCount_, tolerance_, &tree);
    SideWalk walk(input_.edges, input_.owners, footprintCount_, classifier);
    FootprintUnionResult result;
    std::vector<std::uint32_t> asked;
    for (std::size_t i = 0; i < count; ++i) {
      std::span<const std::uint32_t> near = nearby.of(i);
      // When the lists were dropped, the same query with the same reach is repeated. The span then
      // views asked, so asked must stay untouched until classifySides returns.
      if (!nearby.kept) {
        tree.querySorted(boxes[i], reach(), asked);
        near = asked;
      }
      if (std::optional<std::string> failure = classifySides(i, near, walk, result.edges))
        return unionFailure(std::move(*failure));
    }
    sortAndDropRepeats(result.edges);
    result.ok = true;
    return result;
  }

 private:
  // The edges near each edge, ascending, as the noding asked the tree for them: kept for the
  // side classification unless there are too many to keep.
  struct NearbyEdges {
    bool kept = true;
    std::vector<std::uint32_t> edges;
    // Offsets into edges with one entry more than there are lists: lists of 3 and 2 indices give
    // {0, 3, 5}, and of(1) is the 2 entries from position 3.
    std::vector<std::size_t> start{0};

    std::span<const std::uint32_t> of(std::size_t i) const {
      // Must come before the indexing, because start is empty once the lists are dropped.
      if (!kept) return {};
      return std::span(edges).subspan(start[i], start[i + 1] - start[i]);
    }
  };

  // Side probes stand at most the probe offset off their sub-edge; the edges within twice that
  // of an edge's box are those near it.
  double reach() const { return 2.0 * probeOffset_; }

  // Adds the crossings and touching points of every pair that meets to the split lists.
  std::optional<std::string> node(const std::vector<Aabb2>& boxes, const BoxTree& tree,
                                  NearbyEdges& nearby) {
    const std::size_t count = input_.edges.size();
    std::vector<std::uint32_t> candidates;
    for (std::size_t i = 0; i < count; ++i) {
      tree.querySorted(boxes[i], reach(), candidates);
      if (std::optional<std::string> failure = nodeEdge(i, boxes, candidates)) return failure;
      // The limit is on the total, not per edge: 100 edges may keep 6400 indices. Once false, the
      // flag stays false and noding goes on without storing.
      nearby.kept =
          nearby.kept && nearby.edges.size() + candidates.size() <= kKeptNearbyPerEdge * count;
      if (!nearby.kept) continue;
      nearby.edges.insert(nearby.edges.end(), candidates.begin(), candidates.end());
      nearby.start.push_back(nearby.edges.size());
    }
    if (!nearby.kept) nearby = NearbyEdges{false, {}, {}};
    return std::nullopt;
  }

  // Adds the crossings and touching points of the edge and every later edge it meets to the
  // split lists; nearby holds, ascending, every edge whose box may meet the edge's.
  std::optional<std::string> nodeEdge(std::size_t i, const std::vector<Aabb2>& boxes,
                                      const std::vector<std::uint32_t>& nearby) {
    const BoundaryEdge& ei = input_.edges[i];
    const Vec2 e = edgeStart(ei);
    const Vec2 d1 = edgeEnd(ei) - e;
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(lengthSquared(d1) > tolerance_ * tolerance_)) return "Zero length boundary edge";
    for (const std::uint32_t j : nearby) {
      // Handles each unordered pair once and skips the edge itself. The candidates were fetched
      // with the wider probe reach, so the boxes are tested again at the tolerance.
      if (j <= i || !boxesOverlapWithin(boxes[i], boxes[j], tolerance_)) continue;
      if (std::optional<std::string> failure = nodePair(i, j, e, d1)) return failure;
    }
    return std::nullopt;
  }

  std::optional<std::string> nodePair(std::size_t i, std::size_t j, Vec2 e, Vec2 d1) {
    const BoundaryEdge& ej = input_.edges[j];
    const Vec2 g = edgeStart(ej);
    const Vec2 h = edgeEnd(ej);
    const Vec2 d2 = h - g;
    const double length1 = lengths_[i];
    const double length2 = lengths_[j];
    const double lengths = length1 * length2;
    const double c = cross(d1, d2);
    const double w = std::fabs(cross(d1, g - e));
    // |c| is the product of the lengths times the sine of the angle between the edges, so this
    // test does not depend on how long they are.
    if (std::fabs(c) < lengths * kParallelRatio) {
      // w is length1 times the distance of g from the first edge's line. For a second edge 10
      // long, a gap up to 1e-11 counts as collinear, one between that and 1e-8 is refused, and a
      // wider one means parallel edges that need no split.
      if (w > lengths * kCollinearRatio) {
        if (w < lengths * kNearCoincidentRatio)
          return "Near-coincident boundaries need exact predicates";
        return std::nullopt;
      }
      // Collinear edges are cut at each other's ends so that the overlap becomes a matching
      // sub-edge on both. Spans 0..10 and 4..14 give the first edge a split at 0.4 and the second
      // one at 0.6; the feet at 1.4 and -0.4 fall outside.
      if (length1 > tolerance_) {
        addProjection(i, e, d1, g);
        addProjection(i, e, d1, h);
      }
      // The later edge has not had its own length check yet, so this guard keeps addProjection
      // from dividing by zero.
      if (length2 > tolerance_) {
        addProjection(j, g, d2, e);
        addProjection(j, g, d2, e + d1);
      }
      return splitsWithinCap();
    }
    const Vec2 r = g - e;
    // Solves e + t * d1 = g + u * d2; crossing both sides with d2 removes u, and with d1 removes
    // t. For e = (0, 0), d1 = (10, 0), g = (4, -2), d2 = (0, 8): c = 80, t = 32 / 80 = 0.4 and u =
    // 20 / 80 = 0.25, which meet at (4, 0).
    const double t = cross(r, d2) / c;
    const double u = cross(r, d1) / c;
    // Also false for NaN. A later edge of exactly zero length gives t = 0 / 0, adds no split here
    // and is refused when its own turn comes.
    const auto inSlack = [](double s) { return s >= -kCrossingSlack && s <= 1.0 + kCrossingSlack; };
    if (inSlack(t) && inSlack(u)) {
      // The clamp removes the slack again, so no sub-edge reaches past the end of its edge.
      splits_[i].push_back(std::clamp(t, 0.0, 1.0));
      splits_[j].push_back(std::clamp(u, 0.0, 1.0));
      splitCount_ += 2;
    }
    return splitsWithinCap();
  }

  // Adds the parameter of p's foot on the edge from a along d when the foot lies on the edge
  // and within the tolerance of p.
  void addProjection(std::size_t edge, Vec2 a, Vec2 d, Vec2 p) {
    // No slack here: a foot beyond either end is dropped, since the edge's own ends are already in
    // its list.
    const double s = dot(p - a, d) / lengthSquared(d);
    if (!(s >= 0.0 && s <= 1.0)) return;
    if (distance(p, a + d * s) > tolerance_) return;
    splits_[edge].push_back(s);
    ++splitCount_;
  }

  std::optional<std::string> splitsWithinCap() const {
    // Checked after each pair, which adds at most four parameters, so the lists stop growing
    // almost as soon as the cap is passed.
    if (splitCount_ > kMaxKernelSplitParameters) return kTooManyEdges;
    return std::nullopt;
  }

  // Cuts the edge at its splits and keeps each sub-edge whose two sides classify differently.
  std::optional<std::string> classifySides(std::size_t i, std::span<const std::uint32_t> nearby,
                                           SideWalk& walk, std::vector<BoundaryEdge>& out) {
    const BoundaryEdge& edge = input_.edges[i];
    const Vec2 e = edgeStart(edge);
    const Vec2 d = edgeEnd(edge) - e;
    const double edgeLength = length(d);
    std::vector<double>& params = splits_[i];
    // Splits were appended in the order the pairs were found, while the loop below needs
    // neighbours along the edge, so this must run first. It works on the stored list in place.
    keepSpacedSplitParameters(params, edgeLength, tolerance_);
    walk.begin(static_cast<std::uint32_t>(i), nearby, reach());
    for (std::size_t k = 0; k + 1 < params.size(); ++k) {
      const Vec2 a = e + d * params[k];
      const Vec2 b = e + d * params[k + 1];
      const double subLength = distance(a, b);
      if (subLength <= tolerance_) continue;
      // With an extent of 100 (tolerance 1e-9, probe offset 1e-6), a sub-edge of length 1 is
      // probed at 1e-6 and one of 1e-3 at 1e-7. One of 5e-6 would be probed at 5e-10, inside the
      // tolerance, and is refused.
      const double offset = std::min(probeOffset_, subLength * 1e-4);
      if (!(tolerance_ < offset)) return "Unresolvable narrow boundary";
      // The direction from a to b turned a quarter counter-clockwise: for an edge along +x it is
      // (0, 1), so adding it moves to the left side.
      const Vec2 normal{-(b.y - a.y) / subLength, (b.x - a.x) / subLength};
      const Vec2 middle{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
      FootprintPointClass left = FootprintPointClass::kOutside;
      FootprintPointClass right = FootprintPointClass::kOutside;
      if (!walk.classifyPair(middle + normal * offset, middle - normal * offset, left, right))
        return "Boundary side classification ambiguous";
      // Equal classes mean the union does not change across the sub-edge, as on a wall shared by
      // two adjoining footprints, where both sides are inside.
      if (left == right) continue;
      // Keeps the inside on the left whatever the input winding: a clockwise square has it on the
      // right of each side, so its sides come out reversed.
      if (left == FootprintPointClass::kInside) {
        out.push_back({a.x, a.y, b.x, b.y});
      } else {
        out.push_back({b.x, b.y, a.x, a.y});
      }
    }
    return std::nullopt;
  }

  // Overlapping sides of footprints that lie on the same side of a line each yield the shared
  // sub-edge in the same direction; one is kept. Survivors are compacted in place, each edge being
  // compared with the last one kept.
  void sortAndDropRepeats(std::vector<BoundaryEdge>& edges) const {
    std::sort(edges.begin(), edges.end(), edgeBefore);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (kept > 0) {
        const BoundaryEdge& previous = edges[kept - 1];
        if (distance(edgeStart(edges[k]), edgeStart(previous)) <= tolerance_ &&
            distance(edgeEnd(edges[k]), edgeEnd(previous)) <= tolerance_) {
          continue;
        }
      }
      edges[kept++] = edges[k];
    }
    edges.resize(kept);
  }

  const KernelInput& input_;
  std::size_t footprintCount_;
  double tolerance_;
  // How far off a sub-edge its side probes stand, at most.
  double probeOffset_;
  // Parameters in [0, 1] along each edge, unsorted while noding.
  std::vector<std::vector<double>> splits_;
  std::vector<double> lengths_;
  // Total over all split lists, including the two seeded ends of each edge.
  std::size_t splitCount_ = 0;
};

FootprintUnionResult runUnionKernel(const FootprintRefs& footprints, std::size_t budget) {
  KernelInput input;
  if (std::optional<std::string> failure = flattenFootprints(footprints, budget, input))
    return unionFailure(std::move(*failure));
  // Each valid footprint has at least three sides, so this is reached only for an empty list,
  // whose union is empty.
  if (input.edges.empty()) return {true, {}, {}};
  Aabb2 bounds = Aabb2::empty();
  for (const BoundaryEdge& edge : input.edges) {
    bounds.expand(edgeStart(edge));
    bounds.expand(edgeEnd(edge));
  }
  const double extent = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  // Refuses points that all coincide, and an extent that overflows to infinity.
  if (!std::isfinite(extent) || !(extent > 0.0)) return unionFailure("Invalid footprint domain");
  // An extent of 100 gives 1e-9; below an extent of 10 the floor of 1e-10 applies.
  const double tolerance = std::max(extent * 1e-11, 1e-10);
  if (input.edges.size() >= kIndexedEdgeCount) {
    std::vector<Aabb2> boxes;
    boxes.reserve(footprints.size());
    for (const SolarFootprint* footprint : footprints)
      boxes.push_back(footprintBox(*footprint));
    const std::vector<std::vector<std::uint32_t>> groups = groupOverlappingBoxes(boxes, tolerance);
    // A single group falls through to the kernel, which ends the recursion. Each group derives its
    // own extent and tolerance, so a small cluster is resolved more finely than the whole.
    if (groups.size() >= 2) {
      FootprintUnionResult combined{true, {}, {}};
      for (const std::vector<std::uint32_t>& group : groups) {
        FootprintRefs members;
        members.reserve(group.size());
        for (const std::uint32_t index : group)
          members.push_back(footprints[index]);
        // Passing the full budget on is enough, because all sides together were already counted
        // against it above.
        FootprintUnionResult part = runUnionKernel(members, budget);
        if (!part.ok) return unionFailure(std::move(part.message));
        combined.edges.insert(combined.edges.end(), part.edges.begin(), part.edges.end());
      }
      // The parts are sorted only within themselves, so the combined list needs its own sort to
      // keep the promised order.
      std::sort(combined.edges.begin(), combined.edges.end(), edgeBefore);
      return combined;
    }
  }
  return UnionKernel(input, footprints.size(), extent, tolerance).run();
}

}  // namespace

// Stores views and a pointer, so edges, owners and tree must outlive the classifier. Each owner
// must be below footprintCount, and the tree must number its boxes like the edges.
FootprintClassifier::FootprintClassifier(std::span<const BoundaryEdge> edges,
                                         std::span<const std::uint32_t> owners,
                                         std::size_t footprintCount, double tolerance,
                                         const BoxTree* tree)
    : edges_(edges),
      owners_(owners),
      tolerance_(tolerance),
      tree_(tree),
      parity_(footprintCount, 0) {
  for (const BoundaryEdge& edge : edges) {
    bounds_.expand(edgeStart(edge));
    bounds_.expand(edgeEnd(edge));
  }
}

namespace {

// Reflects or swaps the axes so that the ray points towards +x; parity does not depend on the
// orientation, and the moves are exact.
Vec2 alongRay(Vec2 p, RayDirection direction) {
  switch (direction) {
    case RayDirection::kPlusX:
      return p;
    case RayDirection::kMinusX:
      return {-p.x, p.y};
    case RayDirection::kPlusY:
      return {p.y, p.x};
    case RayDirection::kMinusY:
      return {-p.y, p.x};
  }
  return p;
}

}  // namespace

bool FootprintClassifier::touches(std::uint32_t index, Vec2 point) const {
  const BoundaryEdge& edge = edges_[index];
  // Only a point inside the edge's box grown by the tolerance can lie that close to it.
  const bool nearBox = point.x >= std::min(edge.x1, edge.x2) - tolerance_ &&
                       point.x <= std::max(edge.x1, edge.x2) + tolerance_ &&
                       point.y >= std::min(edge.y1, edge.y2) - tolerance_ &&
                       point.y <= std::max(edge.y1, edge.y2) + tolerance_;
  return nearBox && lengthSquared(edgeEnd(edge) - edgeStart(edge)) > 0.0 &&
         distanceToClosedSegment(point, edgeStart(edge), edgeEnd(edge)) <= tolerance_;
}

bool FootprintClassifier::visitEdge(std::uint32_t index, Vec2 point, RayDirection direction) {
  if (touches(index, point)) return true;
  const BoundaryEdge& edge = edges_[index];
  const Vec2 p = alongRay(point, direction);
  const Vec2 previous = alongRay(edgeStart(edge), direction);
  const Vec2 current = alongRay(edgeEnd(edge), direction);
  // The half-open test counts a vertex at ray height once: at y = 5, a side from 0 to 5 does not
  // cross and the next one from 5 to 10 does. Horizontal sides fail it, so the division below
  // cannot be by zero.
  if ((p.y < previous.y) != (p.y < current.y) &&
      p.x < (p.y - previous.y) * (current.x - previous.x) / (current.y - previous.y) + previous.x) {
    const std::uint32_t owner = owners_[index];
    // An owner can be listed twice: three crossings take its parity 0, 1, 0, 1 and append it at
    // the first and third.
    if (parity_[owner] == 0) toggled_.push_back(owner);
    parity_[owner] ^= 1;
  }
  return false;
}

// Parity, toggled owners and candidates are members reused between calls, so one classifier must
// not serve two threads at once. Parity must be all zero on entry.
FootprintPointClass FootprintClassifier::classify(Vec2 point,
                                                  std::vector<std::uint32_t>* oddOwners) {
  bool onBoundary = false;
  if (tree_ != nullptr) {
    // Any ray gives the same parity for a point farther than the tolerance from every edge, and
    // every strip holds the edges within the tolerance of the point: the shortest ray visits
    // the fewest edges.
    const double t = tolerance_;
    // The order of spans and strips must match the values of RayDirection, since the index of the
    // minimum is cast to it. Outside the bounds at least one span is negative, and the ray then
    // points away from the edges.
    const double spans[] = {bounds_.maxX - point.x, point.x - bounds_.minX, bounds_.maxY - point.y,
                            point.y - bounds_.minY};
    const auto shortest = static_cast<std::size_t>(std::min_element(spans, spans + 4) - spans);
    const auto direction = static_cast<RayDirection>(shortest);
    const Aabb2 strips[] = {
        {point.x - t, point.y - t, bounds_.maxX + t, point.y + t},
        {bounds_.minX - t, point.y - t, point.x + t, point.y + t},
        {point.x - t, point.y - t, point.x + t, bounds_.maxY + t},
        {point.x - t, bounds_.minY - t, point.x + t, point.y + t},
    };
    candidates_.clear();
    tree_->query(0, strips[shortest], 0.0, candidates_);
    for (const std::uint32_t index : candidates_) {
      if ((onBoundary = visitEdge(index, point, direction))) break;
    }
  } else {
    for (std::uint32_t index = 0; index < edges_.size(); ++index) {
      if ((onBoundary = visitEdge(index, point, RayDirection::kPlusX))) break;
    }
  }
  bool inside = false;
  // Runs even after a boundary hit, because parities left set would leak into the next call.
  // Clearing each one as it is read also keeps an owner listed twice from being reported twice.
  for (const std::uint32_t owner : toggled_) {
    if (parity_[owner] != 0 && oddOwners != nullptr && !onBoundary) oddOwners->push_back(owner);
    inside = inside || parity_[owner] != 0;
    parity_[owner] = 0;
  }
  toggled_.clear();
  if (onBoundary) return FootprintPointClass::kOnBoundary;
  return inside ? FootprintPointClass::kInside : FootprintPointClass::kOutside;
}

FootprintUnionResult unionFootprintBoundary(std::span<const SolarFootprint> footprints,
                                            std::size_t edgeBudget) {
  // Pointers let the clustering regroup footprints without copying their rings; they are valid
  // only while the caller's span is.
  FootprintRefs refs;
  refs.reserve(footprints.size());
  for (const SolarFootprint& footprint : footprints)
    refs.push_back(&footprint);
  return runUnionKernel(refs, std::min(edgeBudget, kSolarEdgeBudgetCap));
}

// Builds all edges anew and scans them on each call, so the cost grows with the total number of
// sides. Rings are not validated; an empty one simply adds nothing.
FootprintPointClass classifyFootprintPoint(std::span<const SolarFootprint> footprints, Vec2 point,
                                           double tolerance) {
  std::vector<BoundaryEdge> edges;
  std::vector<std::uint32_t> owners;
  for (std::size_t f = 0; f < footprints.size(); ++f) {
    for (const std::vector<Vec2>& ring : footprints[f].loops) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        // Pairs each vertex with the one before it; adding the size first keeps the unsigned index
        // from wrapping at i = 0, where a ring of 4 gives 3.
        const Vec2 a = ring[(i + ring.size() - 1) % ring.size()];
        const Vec2 b = ring[i];
        edges.push_back({a.x, a.y, b.x, b.y});
        owners.push_back(static_cast<std::uint32_t>(f));
      }
    }
  }
  return FootprintClassifier(edges, owners, footprints.size(), tolerance, nullptr).classify(point);
}

}  // namespace kv
