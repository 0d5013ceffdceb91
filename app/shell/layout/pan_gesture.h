// A pointer gesture that pans the canvas: it tells a click from a drag with a dead zone of 6
// pixels, and hands out the movement step by step once the pointer has left it.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::ui {

struct PanStep {
  std::int32_t dx = 0;
  std::int32_t dy = 0;

  friend bool operator==(const PanStep&, const PanStep&) = default;
};

struct PanGestureEnd {
  bool hasMovement = false;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool wasClick = false;
  bool wasDrag = false;

  friend bool operator==(const PanGestureEnd&, const PanGestureEnd&) = default;
};

// In window client pixels.
class PanGesture {
 public:
  // A pointer this far from the start turns the gesture into a drag.
  static constexpr std::int64_t kDeadZone = 6;

  void begin(std::int32_t x, std::int32_t y);
  // The movement since the last reported position; none inside the dead zone or when idle.
  std::optional<PanStep> move(std::int32_t x, std::int32_t y);
  // The final step and whether the gesture was a click or a drag; all zero when idle.
  PanGestureEnd end(std::int32_t x, std::int32_t y);
  void cancel();
  bool isActive() const { return active; }

  std::int32_t startX = 0;
  std::int32_t startY = 0;
  std::int32_t lastX = 0;
  std::int32_t lastY = 0;
  bool active = false;
  bool moved = false;

 private:
  bool outsideDeadZone(std::int32_t x, std::int32_t y) const;
};

}  // namespace kv::ui
