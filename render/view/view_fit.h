// The view centre and scale that show a drawing-space box inside a viewport.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

struct ViewFit {
  Vec2 centre;
  double scale = 0.0;  // View pixels per drawing unit.
  std::uint8_t valid = 0;
};

// Fits `box` into a `width` x `height` pixel viewport, filling `fill` of it (clamped to
// 0.05..1). Sides under one drawing unit count as one unit, so a point or a hairline gets a
// finite zoom. Invalid for an invalid or non-finite box or a viewport without area.
ViewFit fitViewToBounds(const Aabb2& box, double width, double height, double fill);

}  // namespace kv
