// ARRAYPATH: copies of source objects placed along a path by count or by spacing, optionally
// turned to follow the path's tangent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The most items one path array places.
inline constexpr int kMaxPathArrayItems = 10000;

struct ArrayPathOptions {
  ArrayPathOptions();

  std::int32_t itemCount;
  double spacing;
  bool useSpacing;
  bool alignToTangent;
  // The source point that lands on the path; without one the centre of the sources' bounds.
  Vec2 basePoint;
  bool hasBasePoint;
};

struct ArrayPathSegment {
  Vec2 start;
  Vec2 end;
  Vec2 centre;
  double length = 0.0;
  double startAngle = 0.0;  // direction from the centre to the start
  double sweep = 0.0;       // signed, counter-clockwise positive
  double radius = 0.0;
  bool isArc = false;
};

struct ArrayPathSample {
  Vec2 point;
  Vec2 tangent;  // unit, or (0, 0) on a segment without direction
};

struct ArrayPathCurve {
  std::vector<ArrayPathSegment> segments;
  // The path length at the end of each segment.
  std::vector<double> cumulativeLengths;
  double totalLength = 0.0;
  bool closed = false;

  // Skips a segment without length; false for a bulge beyond 1e6 or a length that is not finite.
  bool appendSegment(Vec2 start, Vec2 end, double bulge);
  // The point and tangent at a distance along the path, clamped to the path.
  ArrayPathSample evaluate(double distance) const;
};

// The path of a line (not a ray), a polyline or a curve (its bulged vertices, else its stored
// points); empty when it has no segment or no length.
std::optional<ArrayPathCurve> buildArrayPathCurve(const Document& document, std::uint64_t id);
// The total length of the path the entity would give.
std::optional<double> arrayPathFromEntity(const Document& document, std::uint64_t id);

// One placement per item in path order, each turning about the base point and moving it onto
// the path; empty for an invalid path, base point or spacing, or a count outside 1..10000.
std::optional<std::vector<Matrix3>> arrayPathBlockPlacements(const Document& document,
                                                             std::uint64_t pathId,
                                                             const ArrayPathOptions& options,
                                                             Vec2 basePoint);

// Duplicates every source (with its CAD source) at each placement, placement by placement, and
// returns the new ids; the sources and the path stay. Empty, with nothing added, for an invalid
// path, no sources, a source that is the path or of a kind that cannot be copied, sources
// without finite bounds, or more than 50,000 copies. A copy that fails, or a store adder that
// throws, takes back every copy this call made (the exception goes on).
std::vector<std::uint64_t> arrayAlongPath(Document& document,
                                          std::span<const std::uint64_t> sourceIds,
                                          std::uint64_t pathId, const ArrayPathOptions& options);

}  // namespace kv
