// The spring that makes hovered and pressed buttons grow or shrink smoothly: one critically
// damped spring per button on the logarithm of its scale, advanced once per frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::ui {

struct SpringEntry {
  double value = 0.0;  // ln(scale)
  double velocity = 0.0;
  double target = 0.0;  // ln(target scale)
  double omega = 27.0;  // stiffness in 1/s
  std::uint64_t lastFrame = 0;
};

enum ButtonState : std::uint32_t { kButtonIdle = 0, kButtonHovered = 1, kButtonPressed = 2 };

class ButtonAnimator {
 public:
  // dt not in (0, 1) (NaN included) becomes 0.016 s; snap jumps every value to its target.
  void beginFrame(double dt, bool snap);
  // The button's ln(scale) for this frame, keyed by its command text; state 1 hovered (1.02),
  // 2 pressed (0.965), anything else idle (1).
  double& value(const std::string& key, std::uint32_t state);
  // Drops every button not asked for in this frame.
  void evictUntouched();

  std::unordered_map<std::string, SpringEntry> entries;
  std::uint64_t frame = 0;
  double dt = 0.016;
  bool snap = false;
  bool animating = false;  // some button has not settled this frame
};

}  // namespace kv::ui
