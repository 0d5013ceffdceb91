// Whether two points lie within a distance of each other, without overflow for huge inputs.
#pragma once

#include "core/geometry/vec2.h"

namespace kv::render {

// False for a NaN or negative distance, true for an infinite one. Otherwise the squared
// distance is compared with the squared limit, and the distance (taken without squaring) with
// the limit when either square overflows. Points with a NaN coordinate are never within.
bool withinDistance(Vec2 a, Vec2 b, double distance);

}  // namespace kv::render
