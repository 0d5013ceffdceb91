// The geometry of ruler guides: the polar protractor shown while a guide is dragged, angle
// normalisation and an endless guide line clipped to the visible box.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// The angle measured from a guide's fixed leg while the guide is dragged about its vertex. The
// window sets vertex, fixedLeg and active when the drag starts; drag fills in the rest.
struct PolarProtractor {
  Vec2 vertex;
  Vec2 fixedLeg;  // the guide's axis, not necessarily of unit length
  Vec2 cursor;
  Vec2 measuredDirection;      // unit, or zero
  double measuredAngle = 0.0;  // degrees, counter-clockwise from the fixed leg
  std::uint8_t snapping = 0;
  std::uint8_t active = 0;

  // Follows the cursor; with snapping the measured angle is the cursor's angle rounded (half to
  // even) to a multiple of |increment| degrees, the increment kept within 0.1..180. False, with
  // nothing changed, while inactive or for a non-finite cursor.
  bool drag(Vec2 cursorPoint, bool snap, double incrementDegrees);
};

// The angle in degrees brought into (-180, 180]; a non-finite angle gives 0.
double normalizeAngleDegrees(double degrees);

// The two farthest apart of the points where the line through point along direction meets the
// box's edges. direction is replaced by its unit form. Empty for an invalid box, non-finite
// input, a direction without length, or a line that misses the box.
std::optional<std::pair<Vec2, Vec2>> clipLineToBox(Vec2 point, Vec2& direction, const Aabb2& box);

}  // namespace kv
