/*
 * Moves each button's stored value toward a target chosen from its state. beginFrame sets the time
 * step and frame number, the value calls then stamp and advance their entries, and evictUntouched
 * comes last: run straight after beginFrame it would drop every entry. The animating flag is
 * complete only after the last value call.
 */
#include "render/chrome/button_animator.h"

#include <cmath>
#include <iterator>

namespace kv::ui {
namespace {

constexpr double kDefaultFrameSeconds = 0.016;
// Within this of its target, at this speed or less, a spring has settled.
constexpr double kSettled = 1e-6;

double targetFor(std::uint32_t state) {
  if (state == kButtonHovered) return std::log(1.02);
  if (state == kButtonPressed) return std::log(0.965);
  return 0.0;
}

}  // namespace

void ButtonAnimator::beginFrame(double seconds, bool snapToTargets) {
  dt = seconds > 0.0 && seconds < 1.0 ? seconds : kDefaultFrameSeconds;
  ++frame;
  snap = snapToTargets;
  animating = false;
}

double& ButtonAnimator::value(const std::string& key, std::uint32_t state) {
  // A new key starts at 0, which is scale 1, so a button first seen hovered still grows from its
  // idle size unless snap is set.
  SpringEntry& entry = entries[key];
  entry.lastFrame = frame;
  const double target = targetFor(state);
  entry.target = target;
  if (snap) {
    entry.value = target;
    entry.velocity = 0.0;
  } else if (std::isfinite(dt) && dt > 0.0 && std::isfinite(entry.omega) && entry.omega > 0.0) {
    // The critically damped spring in closed form: no overshoot, and the same path at any
    // frame rate.
    const double x = entry.value;
    const double v = entry.velocity;
    const double omega = entry.omega;
    // With omega 27 and dt 0.016 this is exp(-0.432), about 0.65; a first hovered step goes from 0
    // to about 0.0014 of 0.0198.
    const double decay = std::exp(-omega * dt);
    const double h = (x - target) * omega + v;
    const double nextV = (v - h * omega * dt) * decay;
    const double nextX = (x - target + h * dt) * decay + target;
    if (!std::isfinite(nextX) || !std::isfinite(nextV) ||
        (std::fabs(nextX - target) <= kSettled && std::fabs(nextV) <= kSettled)) {
      entry.value = target;
      entry.velocity = 0.0;
    } else {
      entry.value = nextX;
      entry.velocity = nextV;
    }
  }
  if (std::fabs(entry.value - target) > kSettled || std::fabs(entry.velocity) > kSettled)
    animating = true;
  return entry.value;
}

void ButtonAnimator::evictUntouched() {
  std::erase_if(entries, [this](const auto& item) { return item.second.lastFrame != frame; });
}

}  // namespace kv::ui
