// The distance test the renderer, selection, snapping and the file readers share.
#pragma once

#include "core/geometry/vec2.h"

namespace kv::render {

// True when a and b lie at most `tolerance` apart. A NaN tolerance gives false, an infinite one
// true; points with a NaN coordinate are never within any finite tolerance.
bool withinDistance(Vec2 a, Vec2 b, double tolerance);

}  // namespace kv::render
