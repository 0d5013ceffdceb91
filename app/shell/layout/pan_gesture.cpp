/*
 * Turns pointer positions into pan steps: begin arms the gesture, move reports steps once the
 * pointer leaves the dead zone, and end tells click from drag.
 */
#include "app/shell/layout/pan_gesture.h"

namespace kv::ui {

void PanGesture::begin(std::int32_t x, std::int32_t y) {
  startX = lastX = x;
  startY = lastY = y;
  active = true;
  moved = false;
}

// 64-bit arithmetic: client pixels far apart must not overflow the squares.
bool PanGesture::outsideDeadZone(std::int32_t x, std::int32_t y) const {
  const std::int64_t dx = std::int64_t{x} - startX;
  const std::int64_t dy = std::int64_t{y} - startY;
  return dx * dx + dy * dy >= kDeadZone * kDeadZone;
}

std::optional<PanStep> PanGesture::move(std::int32_t x, std::int32_t y) {
  if (!active) return std::nullopt;
  if (!moved) {
    if (!outsideDeadZone(x, y)) return std::nullopt;
    moved = true;
  }
  // The first step is measured from the start, so no movement is lost: from (0, 0), moving to (4,
  // 4) reports nothing and then (7, 4) reports (7, 4).
  const PanStep step{x - lastX, y - lastY};
  lastX = x;
  lastY = y;
  return step;
}

PanGestureEnd PanGesture::end(std::int32_t x, std::int32_t y) {
  if (!active) return {};
  PanGestureEnd result;
  // A release outside the dead zone is a drag even without an earlier move.
  if (moved || outsideDeadZone(x, y)) {
    result = {true, x - lastX, y - lastY, false, true};
  } else {
    result.wasClick = true;
  }
  active = false;
  moved = false;
  return result;
}

void PanGesture::cancel() {
  active = false;
  moved = false;
}

}  // namespace kv::ui
