/*
 * Plain arithmetic on canvas shapes that keeps no state.
 */
#include "render/chrome/panel_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

platform::CanvasRoundedRect roundedRect(const platform::CanvasRect& rect, float radius) {
  return {rect, radius, radius};
}

platform::CanvasPoint pointToward(platform::CanvasPoint from, platform::CanvasPoint to,
                                  float distance) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float length = std::hypot(dx, dy);
  // Written as a negation so that a NaN length also returns the start point, and no division by
  // zero follows.
  if (!(length > 0.00001f)) return from;
  // A distance of 15 on a segment of 10 gives 1, the far end.
  const float t = std::clamp(distance / length, 0.0f, 1.0f);
  return {from.x + t * dx, from.y + t * dy};
}

}  // namespace kv::ui
