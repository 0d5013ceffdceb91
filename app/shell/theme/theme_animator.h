// Moves the palette from one theme to the next along a critically damped spring on log1p of
// every colour component, so a theme switch fades instead of jumping.
#pragma once

#include <array>
#include <cstdint>

#include "app/shell/theme/ui_theme.h"

namespace kv::ui {

inline constexpr std::size_t kThemeChannels = 3 * kThemePaletteSlots;

class ThemeAnimator {
 public:
  // Starts on LIGHT, settled.
  ThemeAnimator();

  // Makes the theme current and applied at once, without animation.
  void setImmediate(UiTheme theme);
  // Brings a running animation up to now, then, for a theme other than the applied one, heads
  // for its palette from the present values and velocities, so a second switch stays smooth.
  void animateTo(UiTheme theme);
  // Advances to now and publishes the live palette; false when nothing was animating.
  bool tick();
  // Advances every channel by dt seconds (not finite or negative: 0; at most 1); whether any
  // channel still moves. Once none does, all sit exactly on their targets.
  bool step(double dt);
  ThemePalette currentPalette() const;

  UiTheme appliedTheme() const { return applied_; }
  bool animating() const { return animating_; }

  // Red, green and blue of every slot in slot order.
  static std::array<std::uint8_t, kThemeChannels> toChannels(const ThemePalette& palette);

 private:
  void setTargets(UiTheme theme);

  UiTheme applied_ = UiTheme::Light;
  std::array<double, kThemeChannels> current_{};
  std::array<double, kThemeChannels> velocity_{};
  std::array<double, kThemeChannels> target_{};
  bool animating_ = false;
  std::int64_t lastStepNanoseconds_ = 0;
};

// The program's one animator; UI thread only.
ThemeAnimator& themeAnimator();

}  // namespace kv::ui
