// The two curve records several entity kinds share: LWPOLYLINE and SPLINE.
#pragma once

#include <ostream>
#include <span>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"

namespace kv {

struct DxfEntityHeadCache;
struct EntityStyle;
struct NurbsCurveData;

// Nothing for no points. Vertex data, when given, replaces the points (bulges and widths).
void writeDxfLwpolyline(std::ostream& out, std::span<const Vec2> points, int flags,
                        const EntityStyle& style, DxfEntityHeadCache& cache,
                        std::span<const PolylineVertex> vertices = {});
// Throws "invalid SPLINE export control net" for data that is not a valid NURBS curve.
void writeDxfSpline(std::ostream& out, const NurbsCurveData& spline, const EntityStyle& style,
                    DxfEntityHeadCache& cache);

}  // namespace kv
