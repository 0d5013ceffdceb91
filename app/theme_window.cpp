// The window's side of the colour themes: the fade's timer, and the command line and title bar
// following the live palette.
#include <cmath>

#include "app/app_window.h"
#include "app/shell/theme/theme_animator.h"

namespace kv::ui {

// Only starts the fade: the frames after it come from onThemeAnimationTimer, which keeps the
// command line and title bar in step with the live palette.
void AppWindow::applyTheme(UiTheme newTheme, bool save) {
  theme = newTheme;
  // An animation in progress reaches the present first, so a second switch stays smooth.
  themeAnimator().animateTo(newTheme);
  // One timer serves overlapping fades, so it is not set again while running. Without a live
  // window the flag stays false, and a later call can still start the timer.
  if (!preferenceState.themeTimerRunning && windowAlive_) {
    host.setTimer(kTimerThemeAnimation, kThemeAnimationPeriodMs);
    preferenceState.themeTimerRunning = true;
  }
  applyCommandLineColours();
  applyTitleBarColours();
  if (save) saveUiSettings();
  invalidate();
}

void AppWindow::onThemeAnimationTimer() {
  ThemeAnimator& animator = themeAnimator();
  // Read before the tick because the button animation shares this timer, which may stop only when
  // both animations are done.
  const bool rendererAnimates = renderer.buttonAnimator.animating;
  if (animator.tick()) {
    applyCommandLineColours();
    applyTitleBarColours();
    invalidate();
  } else if (rendererAnimates) {
    invalidate();
  }
  if (!animator.animating() && !rendererAnimates) {
    host.killTimer(kTimerThemeAnimation);
    // Must be cleared together with the timer, or applyTheme would take it for running and the
    // next fade would get no ticks.
    preferenceState.themeTimerRunning = false;
  }
}

void AppWindow::applyTitleBarColours() {
  const ThemePalette& palette = livePalette();
  host.setTitleBarColours(palette.windowBackground, palette.text, palette.border);
}

void AppWindow::applyCommandLineColours() {
  const ThemePalette& palette = livePalette();
  const int entryState = runtime.textEntryState();
  const bool suchResult = document.suchResults.active != 0;
  const bool emphasised = entryState == 1 || entryState == 2 || suchResult || isLayerRenameActive();
  // Search results get the accent background but keep the normal text colour.
  const std::uint32_t text = emphasised && !suchResult ? palette.accent : palette.text;
  const std::uint32_t background = emphasised ? palette.accentBackground : palette.inputBackground;
  const float tracking = std::isfinite(textTracking) ? textTracking : kDefaultTextTracking;
  // Tracking is given at 96 dpi: at 144 dpi a tracking of 1.0 gives 1.5, which lroundf turns into
  // 2 pixels.
  const long spacing = std::lroundf(static_cast<float>(dpi) * tracking / 96.0f);
  host.setCommandLineColours(text, background, static_cast<int>(spacing));
}

}  // namespace kv::ui
