// Turning hatch line families and boundary loops into clipped, dashed line segments.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/hatch/hatch_families.h"

namespace kv {

struct Aabb2;
struct SurfaceMaterial;

// One generated segment; it runs in the direction of its family's lines.
struct HatchSegment {
  Vec2 start;
  Vec2 end;

  friend bool operator==(const HatchSegment&, const HatchSegment&) = default;
};

// Most work one hatch may take to make its segments, in steps: a pattern line walked, a boundary
// edge set up or tested against a line, or a dash walked. It keeps one hatch under a few tens of
// milliseconds wherever it is drawn, whatever its lines, edges or dashes; a hatch that needs more
// is drawn as its boundary.
inline constexpr std::uint64_t kMaxHatchWorkSteps = std::uint64_t{1} << 22;

// What one generation cost, or would have: when the limit is met the hatch gives no segments and
// steps is the least it was found to need.
struct HatchWork {
  std::uint64_t steps = 0;
  bool limitMet = false;
};

// The segments of every family inside the loops (even-odd over all loops together), in family,
// line, piece and dash order, at most maxSegments of them. A valid view box restricts the lines
// and clips every piece; an invalid one counts as none. A family of gaps only draws nothing and
// costs nothing. Bad input gives fewer segments or none. When the work would pass
// kMaxHatchWorkSteps there are no segments at all and work (when given) says so.
std::vector<HatchSegment> generateHatchFamilySegments(const std::vector<std::vector<Vec2>>& loops,
                                                      const std::vector<HatchLineFamily>& families,
                                                      std::uint64_t maxSegments, const Aabb2* view,
                                                      HatchWork* work = nullptr);

// The steps generateHatchFamilySegments takes before any dash is walked (lines walked, edges set
// up and edges tested against lines), counted only as far as the limit: limitMet when it passes.
// Costs a step per family and edge, without sorting or making any segment.
HatchWork estimateHatchWork(const std::vector<std::vector<Vec2>>& loops,
                            const std::vector<HatchLineFamily>& families, const Aabb2* view);

// Appends the dashes of the line piece origin + t * direction, t in [t0, t1], with the pattern
// anchored at t = 0, until out holds maxSegments segments. Empty dashes draw the piece whole.
void appendHatchDashes(std::vector<HatchSegment>& out, Vec2 origin, Vec2 direction, double t0,
                       double t1, const std::vector<double>& dashes, std::uint64_t maxSegments);

// The segments to draw or export for a surface: none unless it is a pattern hatch; generated from
// its families when it has any, else its stored segments (those meeting a valid view box).
std::vector<HatchSegment> hatchPatternSegments(const std::vector<std::vector<Vec2>>& loops,
                                               const SurfaceMaterial& material, const Aabb2* view,
                                               std::uint64_t maxSegments,
                                               HatchWork* work = nullptr);

}  // namespace kv
