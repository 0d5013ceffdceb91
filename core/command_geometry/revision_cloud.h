// The scalloped outline of a rectangular revision cloud.
#pragma once

#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// The four sides counter-clockwise from (minX, minY), each cut into bulging arcs of about the
// nominal length. The outline is open: the caller closes it. Empty for a box without width or
// height (1e-9) or a nominal length that is not finite and positive.
std::vector<Vec2> revisionCloudRectangle(Vec2 corner, Vec2 oppositeCorner, double arcLength);

// How many points revisionCloudRectangle would yield, counted without making them, so that a
// caller can refuse a cloud too large to hold. 0 where revisionCloudRectangle yields nothing.
double revisionCloudPointCount(Vec2 corner, Vec2 oppositeCorner, double arcLength);

// One side: quadratic arcs bulging along the outward normal, six points each, without the
// side's end point (the next side starts there).
void appendCloudArcs(std::vector<Vec2>& out, Vec2 sideStart, Vec2 sideEnd, Vec2 outwardNormal,
                     double arcLength);

}  // namespace kv
