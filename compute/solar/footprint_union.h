// The reference kernel of the solar geometry: the boundary of the union of planar regions (each
// a set of rings read even-odd), in double precision with tolerances relative to the input's
// extent. What it cannot decide robustly is refused with one line, never guessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class BoxTree;

// The largest edge budget any solar computation accepts.
inline constexpr std::size_t kSolarEdgeBudgetCap = 65535;
// Split parameters of one kernel run. The edge budget bounds input edges, not their crossings:
// 65,535 sides of a star cross about 2e9 times. Real shadows stay far below this.
inline constexpr std::size_t kMaxKernelSplitParameters = 8'388'608;
// From this many edges on, far-apart footprints are unioned separately, and a box tree limits
// the pair tests of a LINE arrangement.
inline constexpr std::size_t kIndexedEdgeCount = 1025;

struct SolarFootprint {
  // Rings, implicitly closed, without a repeated closing point.
  std::vector<std::vector<Vec2>> loops;
  double height = 0.0;  // drawing units
};

struct BoundaryEdge {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  friend bool operator==(const BoundaryEdge&, const BoundaryEdge&) = default;
};

struct FootprintUnionResult {
  bool ok = false;
  std::string message;
  // The union on the left of every edge: outer boundaries counter-clockwise, holes clockwise.
  std::vector<BoundaryEdge> edges;
};

// Where a point lies against the union of footprints.
enum class FootprintPointClass : std::uint8_t { kOutside = 0, kInside = 1, kOnBoundary = 2 };

// The axis a classification ray follows, away from the point.
enum class RayDirection : std::uint8_t { kPlusX = 0, kMinusX = 1, kPlusY = 2, kMinusY = 3 };

// Edges of the footprints' ring sides are taken with the index of the footprint they belong to;
// parity is even-odd per footprint, and a point is inside when any footprint holds it.
class FootprintClassifier {
 public:
  // Without a tree every edge is tested against a ray towards +x. With a tree (over the edge
  // boxes) only the edges in the strip of the shortest axis ray are visited.
  FootprintClassifier(std::span<const BoundaryEdge> edges, std::span<const std::uint32_t> owners,
                      std::size_t footprintCount, double tolerance, const BoxTree* tree);

  // With oddOwners, the footprints that hold the point are appended to it (unless the point
  // lies on a boundary).
  FootprintPointClass classify(Vec2 point, std::vector<std::uint32_t>* oddOwners = nullptr);

  // Whether the point lies within the tolerance of the edge.
  bool touches(std::uint32_t index, Vec2 point) const;
  double tolerance() const { return tolerance_; }

 private:
  // True when the point touches the edge; else toggles the owner's parity when the edge crosses
  // the ray towards +x.
  bool visitEdge(std::uint32_t index, Vec2 point, RayDirection direction);

  std::span<const BoundaryEdge> edges_;
  std::span<const std::uint32_t> owners_;
  double tolerance_;
  const BoxTree* tree_;
  Aabb2 bounds_;
  std::vector<std::uint32_t> candidates_;
  std::vector<std::uint8_t> parity_;
  std::vector<std::uint32_t> toggled_;
};

// The boundary of the union, sorted by (x1, y1, x2, y2); on failure ok is false, message holds
// the reason and edges is empty. The budget is capped at kSolarEdgeBudgetCap.
FootprintUnionResult unionFootprintBoundary(std::span<const SolarFootprint> footprints,
                                            std::size_t edgeBudget);

FootprintPointClass classifyFootprintPoint(std::span<const SolarFootprint> footprints, Vec2 point,
                                           double tolerance);

}  // namespace kv
