/*
 * Fades between palettes by moving every red, green and blue component as a spring in log1p space.
 * setTargets sets the goals, animateTo decides whether anything has to move, and tick measures the
 * elapsed time, lets step advance the channels and publishes the mixed colours. Only tick
 * publishes here; setImmediate changes just the animator's own state.
 */
#include "app/shell/theme/theme_animator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kv::ui {
namespace {

// Stiffness of the spring in 1/s.
constexpr double kOmega = 27.0;
// A longer stall between ticks (a blocked window) still moves by one second only.
constexpr double kMaxStepSeconds = 1.0;
// Below these a channel has settled (log1p units and their rate).
constexpr double kSettledDistance = 1e-4;
constexpr double kSettledVelocity = 0.002;
// A switch to a palette this close to the present one does not start an animation.
constexpr double kStartThreshold = 5e-5;

// The order fixes the channel layout: slot n owns channels 3n to 3n + 2, both when toChannels
// splits colours and when currentPalette joins them.
constexpr std::array<std::uint32_t ThemePalette::*, kThemePaletteSlots> kSlots{
    &ThemePalette::windowBackground,
    &ThemePalette::panelBackground,
    &ThemePalette::panelRaised,
    &ThemePalette::inputBackground,
    &ThemePalette::text,
    &ThemePalette::textMuted,
    &ThemePalette::accent,
    &ThemePalette::accentBackground,
    &ThemePalette::highlight,
    &ThemePalette::border};

// The steady clock never runs backwards, so a change of the system time does not disturb a fade.
std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Undoes log1p. The clamp is needed because a channel that carries velocity from an earlier switch
// can overshoot its target.
std::uint32_t componentOf(double channel) {
  return static_cast<std::uint32_t>(std::round(std::clamp(std::expm1(channel), 0.0, 255.0)));
}

}  // namespace

ThemeAnimator::ThemeAnimator() {
  setImmediate(UiTheme::Light);
}

std::array<std::uint8_t, kThemeChannels> ThemeAnimator::toChannels(const ThemePalette& palette) {
  std::array<std::uint8_t, kThemeChannels> channels{};
  for (std::size_t slot = 0; slot < kThemePaletteSlots; ++slot) {
    const std::uint32_t colour = palette.*kSlots[slot];
    // The casts keep the low eight bits: 0xF6F3EB gives F6, F3 and EB.
    channels[3 * slot] = static_cast<std::uint8_t>(colour >> 16);
    channels[3 * slot + 1] = static_cast<std::uint8_t>(colour >> 8);
    channels[3 * slot + 2] = static_cast<std::uint8_t>(colour);
  }
  return channels;
}

void ThemeAnimator::setTargets(UiTheme theme) {
  const std::array<std::uint8_t, kThemeChannels> components = toChannels(themePalette(theme));
  for (std::size_t i = 0; i < kThemeChannels; ++i)
    target_[i] = std::log1p(static_cast<double>(components[i]));
}

void ThemeAnimator::setImmediate(UiTheme theme) {
  applied_ = theme;
  setTargets(theme);
  current_ = target_;
  velocity_.fill(0.0);
  animating_ = false;
  lastStepNanoseconds_ = steadyNanoseconds();
}

void ThemeAnimator::animateTo(UiTheme theme) {
  // Brings positions and velocities up to date against the old targets; the clock restarts below,
  // so the time since the last tick would otherwise be lost.
  tick();
  if (theme == applied_) return;
  applied_ = theme;
  setTargets(theme);
  animating_ = false;
  for (std::size_t i = 0; i < kThemeChannels; ++i) {
    // Velocity counts too: a channel may be passing its new target at speed.
    if (std::fabs(target_[i] - current_[i]) > kStartThreshold ||
        std::fabs(velocity_[i]) > kStartThreshold)
      animating_ = true;
  }
  // Without this the idle time before the switch would count as part of the first step.
  lastStepNanoseconds_ = steadyNanoseconds();
}

bool ThemeAnimator::tick() {
  if (!animating_) return false;
  const std::int64_t now = steadyNanoseconds();
  step(static_cast<double>(now - lastStepNanoseconds_) * 1e-9);
  lastStepNanoseconds_ = now;
  // Published even when step has just settled, so painters receive the exact final colours.
  publishLivePalette(currentPalette());
  return true;
}

bool ThemeAnimator::step(double dt) {
  if (!animating_) return false;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  dt = std::min(dt, kMaxStepSeconds);
  // The exact solution of x'' = -w^2 x - 2w x' over dt, so the motion does not depend on the
  // tick rate.
  const double decay = std::exp(-kOmega * dt);
  bool moving = false;
  for (std::size_t i = 0; i < kThemeChannels; ++i) {
    const double x = current_[i] - target_[i];
    const double v = velocity_[i];
    // From rest, the share of the distance left is (1 + w dt) e^(-w dt): after 0.1 s that is 3.7 *
    // 0.067, about a quarter.
    const double k = kOmega * x + v;
    const double nextX = (x + k * dt) * decay;
    const double nextV = (v - kOmega * k * dt) * decay;
    current_[i] = target_[i] + nextX;
    velocity_[i] = nextV;
    if (std::fabs(nextX) > kSettledDistance || std::fabs(nextV) > kSettledVelocity) moving = true;
  }
  if (moving) return true;
  // Removes the last remainder, so the palette equals the theme's own.
  current_ = target_;
  velocity_.fill(0.0);
  animating_ = false;
  return false;
}

ThemePalette ThemeAnimator::currentPalette() const {
  ThemePalette palette;
  for (std::size_t slot = 0; slot < kThemePaletteSlots; ++slot) {
    palette.*kSlots[slot] = componentOf(current_[3 * slot]) << 16 |
                            componentOf(current_[3 * slot + 1]) << 8 |
                            componentOf(current_[3 * slot + 2]);
  }
  return palette;
}

ThemeAnimator& themeAnimator() {
  static ThemeAnimator animator;
  return animator;
}

}  // namespace kv::ui
