// CIRCLE, ARC and ELLIPSE of the DXF export, from the curve frame the store keeps in drawing
// coordinates and the plane the source drawing placed the curve in.
#pragma once

#include <ostream>

namespace kv {

class DxfObjectPlane;
struct CurveFrame;
struct DxfEntityHeadCache;
struct EntityStyle;

// A curve that is circular in its plane is a CIRCLE or an ARC in the plane's object coordinates,
// unless it came as an ellipse; any other curve is an ELLIPSE, in world coordinates as DXF wants
// it. False, writing nothing, for a frame that describes no curve (an axis that collapsed); the
// plane must be seen from above.
bool writeDxfConic(std::ostream& out, const CurveFrame& frame, const DxfObjectPlane& plane,
                   const EntityStyle& style, DxfEntityHeadCache& cache);

// The direction of the curve point at t seen from the centre, in degrees within [0, 360).
double dxfArcAngleDegrees(const CurveFrame& frame, double t);

}  // namespace kv
