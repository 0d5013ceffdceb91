// The points CURVE adds between two canvas points: an arc along a polar-grid ring when both
// points came from polar-grid nodes, else the new point alone. The preview of CURVE uses the
// same rule, so what is drawn under the cursor is what a click adds.
#pragma once

#include <vector>

#include "commands/selection/grid_snap_result.h"
#include "core/geometry/vec2.h"

namespace kv {

// Appends the arc points after the start angle up to the end angle (radians) the short way
// round (the IEEE remainder of the difference by 2 pi), in steps of |step| radians kept within
// 1 to 10 degrees, at most 256 points, each coordinate quantised to the 1e-6 step. Nothing for
// a radius not above 1e-15, a sweep not above 1e-12 or input that is not finite.
void appendArcPoints(std::vector<Vec2>& points, Vec2 centre, double radius, double start,
                     double end, double step);

// The next CURVE point after the node `previous`. With both nodes on the polar grid about
// `centre` (whose zero direction is `angleOffset` radians): an empty list first gets the
// previous node; two nodes of one ring are joined by the arc along it and nothing else; nodes
// of different rings and rays get the arc along the previous ring to the new ray and then the
// new node. Otherwise only the new node's point. Arcs are sampled at half the polar increment
// `stepDegrees`, kept within 1 to 5 degrees.
void appendSnapJoint(std::vector<Vec2>& points, const GridSnapResult& previous,
                     const GridSnapResult& snap, Vec2 centre, double angleOffset,
                     double stepDegrees);

}  // namespace kv
