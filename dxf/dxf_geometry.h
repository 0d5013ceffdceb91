// Geometric helpers of the DXF reader: points of records, object coordinate systems, INSERT
// placement and the flattening of arcs and bulged segments.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct DxfRecordView;

struct DxfVec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The object coordinate system of an extruded entity: its x and y axes and its normal.
struct DxfOcsAxes {
  DxfVec3 ax{1.0, 0.0, 0.0};
  DxfVec3 ay{0.0, 1.0, 0.0};
  DxfVec3 n{0.0, 0.0, 1.0};
};

// The first groups of the two codes (0 when missing) times scale. Throws "non-finite DXF
// coordinate in group N" for a value that is not finite or overflows, before or after scaling.
Vec2 readDxfPoint(const DxfRecordView& record, std::int32_t xCode, std::int32_t yCode,
                  double scale);

// The arbitrary-axis system of the extrusion groups 210, 220, 230 (default 0, 0, 1). Throws like
// readDxfPoint for non-finite components.
DxfOcsAxes dxfExtrusionAxes(const DxfRecordView& record);
// The arbitrary-axis system of an extrusion direction of any length; the world axes for one too
// short to have a direction.
DxfOcsAxes dxfOcsAxes(const DxfVec3& extrusion);

// The world XY of an OCS point; the world z is dropped.
Vec2 ocsToWorldXY(const DxfOcsAxes& axes, double x, double y, double z);

// True when the axes are the world axes within 1e-12 (the z parts of Ax and Ay are not looked at).
bool isWorldOcs(const DxfOcsAxes& axes);

// Maps a block point q to t + M R (S (q - b) + o): S scales, R rotates by the angle (radians), M
// has the OCS axes a and c as columns, o is the array offset of a multiple insert.
AffineFunction2D composeInsertPlacement(Vec2 insertion, Vec2 base, double xScale, double yScale,
                                        double rotation, Vec2 arrayOffset, Vec2 ocsXAxis,
                                        Vec2 ocsYAxis);

// Appends the arc in steps of at most 2.5 degrees (at least 8 segments); equal angles give a
// full circle. A sweep that is not finite appends nothing.
void appendArcPoints(std::vector<Vec2>& points, Vec2 centre, double radius, double startAngle,
                     double endAngle, bool counterClockwise);

// Appends the bulged segment p0 -> p1 (bulge = tan of a quarter of the included angle, positive
// counter-clockwise), leaving out p0 when points already ends there.
void appendBulgeSegment(std::vector<Vec2>& points, Vec2 p0, Vec2 p1, double bulge);

}  // namespace kv
