// LWPOLYLINE and POLYLINE: bulged vertices flattened and mapped from object coordinates.
#include <cmath>
#include <vector>

#include "dxf/decode/dxf_path_decoders.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv {
namespace {

using dxf_internal::dxfInteger;
using dxf_internal::dxfScaledNumber;
using dxf_internal::dxfScaledValue;
using dxf_internal::dxfValue;

// Collects the vertices of a polyline record with their bulges, replaces arcs by points while
// still in object coordinates, then maps those points to world XY. The two point decoders return
// false when there is nothing to draw and write their outputs only once the whole path is ready.
// The two entity decoders at the end call them and either refuse the entity or move the points
// into a path geometry.
constexpr std::uint8_t kPolylineKind = 2;
// Bits of group 70, which can be combined with bit 1 for closed: 9 is a closed 3D polyline.
constexpr std::int32_t kPolyline3d = 8;
constexpr std::int32_t kPolygonMesh = 16;
constexpr std::int32_t kPolyfaceMesh = 64;

struct BulgedVertex {
  Vec2 point;
  // Tangent of a quarter of the arc's angle: 0 is a straight segment, 1 a half circle. Being a
  // ratio, it is read without the unit scale.
  double bulge = 0.0;
};

// Each segment takes the bulge of its first vertex; the closing one that of the last vertex.
std::vector<Vec2> flattenBulgedVertices(const std::vector<BulgedVertex>& vertices, bool closed) {
  std::vector<Vec2> points;
  // A lone vertex has no segment for the loop to emit, so its point is returned as it is, closed
  // or not.
  if (vertices.size() == 1) return {vertices.front().point};
  // Written as i + 1 < size because size - 1 would wrap round on an empty vector.
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
    appendBulgeSegment(points, vertices[i].point, vertices[i + 1].point, vertices[i].bulge);
  if (closed && vertices.size() >= 2)
    appendBulgeSegment(points, vertices.back().point, vertices.front().point,
                       vertices.back().bulge);
  return points;
}

// Must run after flattening: a bulge describes a circular arc in the object plane, and a tilted
// plane turns that arc into an ellipse in world XY.
void mapToWorld(std::vector<Vec2>& points, const DxfOcsAxes& axes, double elevation) {
  for (Vec2& p : points)
    p = dxf_internal::requireFiniteDxf(ocsToWorldXY(axes, p.x, p.y, elevation), 10);
}

// Per-vertex bulges and widths, kept for materialising only when the object axes are the world's.
std::vector<DxfPathVertex> lwpolylineVertices(const DxfRecordView& record, double scale) {
  const double constantWidth = std::fabs(dxfScaledNumber(record, 43, 0.0, scale));
  std::vector<DxfPathVertex> vertices;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 10) {
      // Both widths start from group 43, so a vertex without its own 40 or 41 keeps the constant
      // width. Y stays 0 until the vertex's group 20 arrives.
      vertices.push_back({{dxfScaledValue(group, scale), 0.0}, 0.0, constantWidth, constantWidth});
      continue;
    }
    // Groups ahead of the first 10 belong to the whole polyline, and there is no last vertex yet
    // to take them.
    if (vertices.empty()) continue;
    DxfPathVertex& last = vertices.back();
    switch (group.code) {
      case 20:
        last.point.y = dxfScaledValue(group, scale);
        break;
      case 42:
        last.bulge = dxfValue(group);
        break;
      case 40:
        last.startWidth = std::fabs(dxfScaledValue(group, scale));
        break;
      case 41:
        last.endWidth = std::fabs(dxfScaledValue(group, scale));
        break;
      default:
        break;
    }
  }
  return vertices;
}

}  // namespace

bool decodeLwpolylinePoints(const DxfRecordView& record, double unitScale,
                            std::vector<Vec2>& points, std::uint8_t& closed) {
  std::vector<BulgedVertex> vertices;
  // Set between a 10 and its 20, so a 20 without a preceding 10 adds no vertex, and a second 10
  // replaces the waiting x.
  bool pendingX = false;
  double x = 0.0;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 10) {
      x = dxfScaledValue(group, unitScale);
      pendingX = true;
    } else if (group.code == 20 && pendingX) {
      vertices.push_back({{x, dxfScaledValue(group, unitScale)}, 0.0});
      pendingX = false;
    } else if (group.code == 42 && !vertices.empty()) {
      vertices.back().bulge = dxfValue(group);
    }
  }
  const bool isClosed = (dxfInteger(record, 70, 0, 0) & 1) != 0;
  if (vertices.empty()) return false;
  std::vector<Vec2> flattened = flattenBulgedVertices(vertices, isClosed);
  // Elevation takes the same unit scale as the vertices, since the mapping combines them.
  mapToWorld(flattened, dxfExtrusionAxes(record), dxfScaledNumber(record, 38, 0.0, unitScale));
  points = std::move(flattened);
  closed = isClosed ? 1 : 0;
  return true;
}

// The run is half open: the header is at first, its followers go up to but not including end. An
// empty range or a run without vertices returns false with reason untouched, which the caller
// replaces by a general message.
bool decodePolylineRun(const DxfRecordTable& records, std::uint64_t first, std::uint64_t end,
                       double unitScale, std::vector<Vec2>& points, std::uint8_t& closed,
                       std::string& reason) {
  if (first >= end || end > records.size()) return false;
  const DxfRecordView& polyline = records[first];
  const std::int32_t flags = dxfInteger(polyline, 70, 0, 0);
  if ((flags & (kPolygonMesh | kPolyfaceMesh)) != 0) {
    reason = "POLYLINE mesh/polyface topology is not a simple path";
    return false;
  }
  const DxfOcsAxes axes = dxfExtrusionAxes(polyline);
  const double elevation = dxfScaledNumber(polyline, 30, 0.0, unitScale);
  std::vector<BulgedVertex> vertices;
  for (std::uint64_t i = first + 1; i < end; ++i) {
    const DxfRecordView& vertex = records[i];
    if (!dxf_internal::equalsKeyword(vertex.type, "VERTEX")) continue;
    vertices.push_back(
        {readDxfPoint(vertex, 10, 20, unitScale), dxf_internal::dxfNumber(vertex, 42, 0.0)});
  }
  if (vertices.empty()) return false;
  const bool isClosed = (flags & 1) != 0;
  std::vector<Vec2> flattened;
  // Closure is carried by the flag alone here: a closed triangle yields three points, with no
  // closing segment appended.
  if ((flags & kPolyline3d) != 0) {
    // A 3D polyline is in world coordinates and has no arcs.
    for (const BulgedVertex& vertex : vertices)
      flattened.push_back(vertex.point);
  } else {
    flattened = flattenBulgedVertices(vertices, isClosed);
    mapToWorld(flattened, axes, elevation);
  }
  points = std::move(flattened);
  closed = isClosed ? 1 : 0;
  return true;
}

namespace dxf_internal {

void decodeDxfLwpolyline(const DxfEntityRun& run, DecodedDxfEntity& result) {
  std::vector<Vec2> points;
  std::uint8_t closed = 0;
  if (!decodeLwpolylinePoints(run.record(), run.unitScale, points, closed)) {
    refuseDxfEntity(result, "Invalid LWPOLYLINE geometry");
    return;
  }
  std::vector<DxfPathVertex> vertices;
  // These vertices are not mapped to world, so under any other axes they would disagree with the
  // points; the list then stays empty.
  if (isWorldOcs(dxfExtrusionAxes(run.record())))
    vertices = lwpolylineVertices(run.record(), run.unitScale);
  DxfPathGeometry& path = emplaceDxfGeometry<DxfPathGeometry>(result);
  path.points = std::move(points);
  path.closed = closed;
  path.kind = kPolylineKind;
  path.vertices = std::move(vertices);
}

void decodeDxfPolyline(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const std::int32_t flags = dxfInteger(run.record(), 70, 0, 0);
  // Tested before the mesh bit, so flags of 80 (64 + 16) go to the polyface decoder.
  if ((flags & kPolyfaceMesh) != 0) return decodeDxfPolyfaceMesh(run, result);
  if ((flags & kPolygonMesh) != 0) return decodeDxfPolygonMesh(run, result);
  std::vector<Vec2> points;
  std::uint8_t closed = 0;
  std::string reason;
  if (!decodePolylineRun(run.records, run.first, run.end, run.unitScale, points, closed, reason)) {
    refuseDxfEntity(result, reason.empty() ? "POLYLINE contains no usable path" : reason);
    return;
  }
  DxfPathGeometry& path = emplaceDxfGeometry<DxfPathGeometry>(result);
  path.points = std::move(points);
  path.closed = closed;
  path.kind = kPolylineKind;
}

}  // namespace dxf_internal
}  // namespace kv
