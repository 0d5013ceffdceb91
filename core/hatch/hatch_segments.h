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

// Most lines of one family that the generator walks; a family needing more over its region
// contributes nothing.
inline constexpr std::int64_t kMaxHatchLinesPerFamily = 200000;

// The segments of every family inside the loops (even-odd over all loops together), in family,
// line, piece and dash order, at most maxSegments of them. A valid view box restricts the lines
// and clips every piece; an invalid one counts as none. Bad input gives fewer segments or none.
std::vector<HatchSegment> generateHatchFamilySegments(const std::vector<std::vector<Vec2>>& loops,
                                                      const std::vector<HatchLineFamily>& families,
                                                      std::uint64_t maxSegments, const Aabb2* view);

// Appends the dashes of the line piece origin + t * direction, t in [t0, t1], with the pattern
// anchored at t = 0, until out holds maxSegments segments. Empty dashes draw the piece whole.
void appendHatchDashes(std::vector<HatchSegment>& out, Vec2 origin, Vec2 direction, double t0,
                       double t1, const std::vector<double>& dashes, std::uint64_t maxSegments);

// The segments to draw or export for a surface: none unless it is a pattern hatch; generated from
// its families when it has any, else its stored segments (those meeting a valid view box).
std::vector<HatchSegment> hatchPatternSegments(const std::vector<std::vector<Vec2>>& loops,
                                               const SurfaceMaterial& material, const Aabb2* view,
                                               std::uint64_t maxSegments);

}  // namespace kv
