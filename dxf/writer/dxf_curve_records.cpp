/*
 * Writes lightweight polylines and splines as group-code records. Both functions check their input
 * before the first group goes out, so a refused curve leaves nothing in the stream and draws no
 * handle. After that come the entity type, the shared entity head and the geometry.
 */
#include "dxf/writer/dxf_curve_records.h"

#include <stdexcept>

#include "core/curve/nurbs_curve.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"

namespace kv {

void writeDxfLwpolyline(std::ostream& out, std::span<const Vec2> points, int flags,
                        const EntityStyle& style, DxfEntityHeadCache& cache,
                        std::span<const PolylineVertex> vertices) {
  if (points.empty() && vertices.empty()) return;
  writeDxfGroup(out, 0, "LWPOLYLINE");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbPolyline");
  // The count has to match the 10 groups that follow, so it comes from the same list that is
  // written: 3 points given with 5 vertices make it 5.
  writeDxfInt(out, 90,
              static_cast<std::int64_t>(vertices.empty() ? points.size() : vertices.size()));
  writeDxfInt(out, 70, flags);
  if (!vertices.empty()) {
    // Group 10 starts a new vertex, so each bulge and width pair must come after its own point.
    for (const PolylineVertex& vertex : vertices) {
      writeDxfReal(out, 10, vertex.point.x);
      writeDxfReal(out, 20, vertex.point.y);
      writeDxfReal(out, 42, vertex.bulge);
      writeDxfReal(out, 40, vertex.startWidth);
      writeDxfReal(out, 41, vertex.endWidth);
    }
    return;
  }
  for (const Vec2& point : points) {
    writeDxfReal(out, 10, point.x);
    writeDxfReal(out, 20, point.y);
  }
}

void writeDxfSpline(std::ostream& out, const NurbsCurveData& spline, const EntityStyle& style,
                    DxfEntityHeadCache& cache) {
  if (!spline.isValid()) throw std::runtime_error("invalid SPLINE export control net");
  writeDxfGroup(out, 0, "SPLINE");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbSpline");
  writeDxfReal(out, 210, 0.0);
  writeDxfReal(out, 220, 0.0);
  writeDxfReal(out, 230, 1.0);
  writeDxfInt(out, 70, spline.flags);
  writeDxfInt(out, 71, spline.degree);
  writeDxfInt(out, 72, static_cast<std::int64_t>(spline.knots.size()));
  writeDxfInt(out, 73, static_cast<std::int64_t>(spline.controlPoints.size()));
  // The count of fit points is zero, as the curve is given by its knots and control points alone.
  writeDxfInt(out, 74, 0);
  for (const double knot : spline.knots)
    writeDxfReal(out, 40, knot);
  for (const double weight : spline.weights)
    writeDxfReal(out, 41, weight);
  for (const Vec2& point : spline.controlPoints) {
    writeDxfReal(out, 10, point.x);
    writeDxfReal(out, 20, point.y);
    writeDxfReal(out, 30, 0.0);
  }
}

}  // namespace kv
