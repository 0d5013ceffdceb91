/*
 * Packs chrome colours from 0xRRGGBB values into canvas colours. The named colour functions read a
 * slot of livePalette() on each call and pass it with an opacity to colorWithAlpha, so they keep
 * no state and follow the palette as it changes. Panel fill, card fill and border also ask
 * isDarkTheme() for their opacity. Dimming stays apart from this: it scales packed integers and
 * returns a packed integer.
 */
#include "render/chrome/theme_colors.h"

#include "app/shell/theme/theme_animator.h"
#include "app/shell/theme/ui_theme.h"

namespace kv::ui {
namespace {

std::uint32_t scaleChannels(std::uint32_t rgb, std::uint32_t tenths) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t channel = (rgb >> shift) & 0xFF;
    // Adding 5 before the division rounds half up: channel 0xFF at 7 tenths gives (1785 + 5) / 10
    // = 179. With tenths up to 10 the result stays within 255 and cannot spill into the next
    // channel's bits.
    out |= ((channel * tenths + 5) / 10) << shift;
  }
  return out;
}

}  // namespace

platform::CanvasColor colorWithAlpha(std::uint32_t rgb, float alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
          alpha};
}

std::uint32_t dimColor70(std::uint32_t rgb) {
  return scaleChannels(rgb, 7);
}

std::uint32_t dimColor30(std::uint32_t rgb) {
  return scaleChannels(rgb, 3);
}

bool isDarkTheme() {
  return themeAnimator().appliedTheme() == UiTheme::Dark;
}

platform::CanvasColor panelBackgroundColor() {
  return colorWithAlpha(livePalette().panelBackground, 1.0f);
}

platform::CanvasColor textColor() {
  return colorWithAlpha(livePalette().text, 1.0f);
}

platform::CanvasColor textMutedColor() {
  return colorWithAlpha(livePalette().textMuted, 1.0f);
}

platform::CanvasColor accentColor() {
  return colorWithAlpha(livePalette().accent, 1.0f);
}

platform::CanvasColor accentBackgroundColor() {
  return colorWithAlpha(livePalette().accentBackground, 1.0f);
}

platform::CanvasColor highlightColor() {
  return colorWithAlpha(livePalette().highlight, 1.0f);
}

platform::CanvasColor panelFillColor() {
  return colorWithAlpha(livePalette().panelBackground, isDarkTheme() ? 0.94f : 0.88f);
}

platform::CanvasColor cardFillColor() {
  // The card changes its palette slot with the theme as well as its opacity.
  const ThemePalette& palette = livePalette();
  return isDarkTheme() ? colorWithAlpha(palette.panelRaised, 0.97f)
                       : colorWithAlpha(palette.panelBackground, 0.95f);
}

platform::CanvasColor borderColor() {
  return colorWithAlpha(livePalette().border, isDarkTheme() ? 0.85f : 0.45f);
}

platform::CanvasColor inputFieldColor() {
  return colorWithAlpha(livePalette().inputBackground, 0.98f);
}

}  // namespace kv::ui
