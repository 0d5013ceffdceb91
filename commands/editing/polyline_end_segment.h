// The end segment of an open polyline (or a whole LINE or ARC) that takes part in a corner
// between two objects, and the splice that stitches a new corner onto the rest of both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

class GeometryStore;

struct PolylineEndSegment {
  std::uint64_t id = 0;
  EntityStyle style;
  // All vertices of the object; a LINE gives its two points.
  std::vector<PolylineVertex> vertices;
  // The first carries the segment's bulge and widths.
  std::array<PolylineVertex, 2> segment{};
  bool isLine = false;
  // A polyline of three or more vertices: the segment is its first or last one.
  bool isMultiSegment = false;
  bool atStart = false;
  // Where the corner's kept part must end: a polyline's inner vertex, else the end nearer the
  // pick.
  Vec2 anchor;
  // The pick handed to the corner kernels.
  Vec2 steeringPick;
};

// The corner between two objects in the order first object -> second: the start of the first
// object's kept part, the two tangent or chamfer points (the arc's bulge on the first), and the
// end of the second object's kept part.
using CornerBridge = std::array<PolylineVertex, 4>;

// The joined vertex list and the index of the bridge's first tangent or chamfer point in it.
struct SplicedCorner {
  std::vector<PolylineVertex> vertices;
  std::size_t cornerIndex = 0;
};

// Empty for a missing or non-finite pick, an object that is not a LINE (rays included) or an
// open polyline of two or more vertices, invalid vertex data, a pick equally near two segments,
// or a pick nearest a middle segment.
std::optional<PolylineEndSegment> polylineEndSegment(const GeometryStore& store, std::uint64_t id,
                                                     std::optional<Vec2> pick);

// The segment in a scratch store: a line when it is a LINE or straight, else an open two-vertex
// polyline with its vertex data; in the segment's style.
std::uint64_t addEndSegment(GeometryStore& store, const PolylineEndSegment& segment);

// On a straight polyline segment, the vertex takes the width at its own point as start width
// and the width at the given point as end width; otherwise it is left alone.
void interpolateSegmentWidths(const PolylineEndSegment& segment, PolylineVertex& vertex,
                              Vec2 towards);

// The bridge stitched between the rest of both objects; empty when a polyline's anchor is not
// met within 1e-7 or the joined list is not valid.
std::optional<SplicedCorner> spliceCornerBridge(const PolylineEndSegment& first,
                                                const PolylineEndSegment& second,
                                                CornerBridge bridge);

// The distance from the point to the nearer end of a two-vertex piece.
double endpointDistance(const std::array<PolylineVertex, 2>& piece, Vec2 point);

// Every vertex but the last finite with non-negative widths and more than 1e-9 from the next.
bool hasValidVertexData(const std::vector<PolylineVertex>& vertices);

}  // namespace kv
