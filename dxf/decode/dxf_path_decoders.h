// The point lists of the path-like DXF entities: polylines, multilines and splines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"
#include "dxf/dxf_record_table.h"

namespace kv {

// The flattened world points of an LWPOLYLINE and its closed flag; false when it has no vertex.
bool decodeLwpolylinePoints(const DxfRecordView& record, double unitScale,
                            std::vector<Vec2>& points, std::uint8_t& closed);

// The flattened world points of the POLYLINE run [first, end) (the POLYLINE, its VERTEX records
// and the SEQEND). False, with reason set only for a mesh, when it yields no path.
bool decodePolylineRun(const DxfRecordTable& records, std::uint64_t first, std::uint64_t end,
                       double unitScale, std::vector<Vec2>& points, std::uint8_t& closed,
                       std::string& reason);

// One world path per MLINE element with at least two points; false when none is left.
bool decodeMlinePaths(const DxfRecordView& record, double unitScale,
                      std::vector<std::vector<Vec2>>& paths, std::uint8_t& closed);

// The SPLINE's exact data in world millimetres, when it is complete and valid.
std::optional<NurbsCurveData> decodeDxfSplineNurbs(const DxfRecordView& record, double unitScale);

// The curve through the SPLINE's fit points (with its end tangents when it gives them), in world
// millimetres; empty when fewer than two distinct points give none.
std::optional<NurbsCurveData> decodeDxfFitPointSpline(const DxfRecordView& record,
                                                      double unitScale);

}  // namespace kv
