// Where a LINE boundary crosses LINEs, ARCs and polyline segments, and the polyline parameters
// TRIM and EXTEND work with.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"

namespace kv {

// Local parameters strictly between these lie inside a segment or a LINE target.
inline constexpr double kSegmentInsideLow = 1e-9;
inline constexpr double kSegmentInsideHigh = 0.999999999;

// A crossing on a bulged segment and its angle from the segment start.
struct SegmentCrossing {
  Vec2 point;
  double angle = 0.0;
};

// A crossing on a LINE target: the point and its parameter start + t (end - start).
struct LineCrossing {
  Vec2 point;
  double t = 0.0;
};

// The one crossing of an open polyline: segment index, point and local parameter.
struct PolylineCrossing {
  std::size_t segment = 0;
  Vec2 point;
  double local = 0.0;
};

// On the segment within 1e-9 of its parameter range beyond either end and a cross product of
// max(|d|^2, 1) * 1e-8; a segment shorter than 1e-9 holds no point.
bool pointOnLineSegment(Vec2 point, const LineRecord& line);
// The points where the boundary segment meets the circle of the bulged segment from start to
// end, with their angles from the segment start; the sweep range is not applied.
std::vector<SegmentCrossing> arcSegmentLineCrossings(const PolylineVertex& start, Vec2 end,
                                                     const LineRecord& boundary);
// The one transverse crossing of the infinite line with an ARC boundary strictly inside the
// arc; empty for a tangent line, no crossing or two.
std::optional<LineCrossing> lineArcCrossing(const LineRecord& line, const PathRecord& arc);
// The local parameter of the point nearest p on the segment from start to end, clamped to 0..1;
// empty for a segment shorter than 1e-9.
std::optional<double> segmentParameterOfPoint(const PolylineVertex& start, Vec2 end, Vec2 p);
Vec2 pointOnPolylineSegment(const PolylineVertex& start, Vec2 end, double local);
// The polyline parameter (segment index + local parameter) nearest p over the open polyline's
// segments; empty for fewer than two vertices, a vanishing segment, or two segments equally near.
std::optional<double> nearestPolylineParameter(std::span<const PolylineVertex> vertices, Vec2 p);
// The one transverse crossing of an open polyline with the boundary segment; empty when a
// vertex lies on the boundary, a segment vanishes, a crossing is tangent or there are two.
std::optional<PolylineCrossing> polylineLineCrossing(std::span<const PolylineVertex> vertices,
                                                     const LineRecord& boundary);
// A closed polyline with the piece between the two crossings around the pick removed, as an open
// vertex list from one crossing round to the other.
std::optional<std::vector<PolylineVertex>> trimClosedPolylineAtLine(
    std::span<const PolylineVertex> vertices, const LineRecord& boundary, Vec2 pick);

}  // namespace kv
