// Plain even-odd point-in-ring tests: one for entity geometry, one for world clip boundaries.
#pragma once

#include <span>

#include "core/geometry/vec2.h"

namespace kv {

// Even-odd inside test of a ring closed implicitly; false below 3 points. Points on an edge
// fall either way.
bool ringContainsPoint(Vec2 point, std::span<const Vec2> ring);

// The same, skipping edges of height at most 1e-18 so that near-horizontal boundary edges
// cannot divide by almost nothing.
bool clipRingContainsPoint(Vec2 point, std::span<const Vec2> ring);

}  // namespace kv
