/*
 * Holds the built-in palettes and one changeable live palette. Lookups by theme go through
 * indexOf, so colours and names fall back to Light together for an unknown id. The live palette
 * stands apart: publishing copies new colours into it, and the built-in ones stay unchanged.
 */
#include "app/shell/theme/ui_theme.h"

#include <array>

namespace kv::ui {
namespace {

// Rows follow the numbers of UiTheme and colours the field order of ThemePalette; changing either
// order alone would mix up colours without a compile error.
constexpr std::array<ThemePalette, 4> kPalettes{{
    {0xF6F3EB, 0xFBF9F4, 0xFFFFFF, 0xF7F5EF, 0x124337, 0x50655F, 0x4F9B84, 0xD9E9E2, 0xC8A35B,
     0xD8D4CA},
    {0x454545, 0x505050, 0x5A5A5A, 0x3D3D3D, 0xF2F0E9, 0xC8C6C0, 0x69B39D, 0x355F53, 0xD4B36D,
     0x686868},
    {0xEEEAF6, 0xF7F4FC, 0xFCFAFF, 0xF2EEFA, 0x362852, 0x635877, 0x7B5DB7, 0xDFD4F1, 0xBD853F,
     0xD5CBE6},
    {0xFCECE4, 0xFFF6F1, 0xFFFAF7, 0xFFF0E9, 0x51332C, 0x806358, 0xC96C5E, 0xF4D7CF, 0xA87937,
     0xE1CAC0},
}};

// The dialog entries the ten slots do not carry.
constexpr std::uint32_t kPreviewPanel = 0x232323;
constexpr std::uint32_t kPreviewTitle = 0xE8ECEA;
constexpr std::uint32_t kPreviewLabelDark = 0x808784;
constexpr std::uint32_t kPreviewLabel = 0x6C7471;
constexpr std::uint32_t kMarkupMagenta = 0xFF00FF;

// The enum can hold any byte, so an id such as 4 must be caught before it indexes an array.
std::size_t indexOf(UiTheme theme) {
  const auto id = static_cast<std::size_t>(theme);
  return id < kPalettes.size() ? id : 0;
}

ThemePalette& live() {
  static ThemePalette palette = kPalettes[0];
  return palette;
}

}  // namespace

const ThemePalette& themePalette(UiTheme theme) {
  return kPalettes[indexOf(theme)];
}

DialogPalette dialogPalette(std::uint8_t themeIndex) {
  const auto theme = static_cast<UiTheme>(themeIndex);
  const ThemePalette& p = themePalette(theme);
  // An unknown index is not Dark and takes the light label, in step with the fallback palette.
  const bool dark = theme == UiTheme::Dark;
  // Filled by position from the built-in palette, not the live one, so dialogs get a theme's final
  // colours even during a fade.
  return {p.windowBackground,
          p.panelBackground,
          p.panelRaised,
          p.inputBackground,
          p.text,
          p.textMuted,
          p.accent,
          p.accentBackground,
          kPreviewPanel,
          kPreviewTitle,
          dark ? kPreviewLabelDark : kPreviewLabel,
          kMarkupMagenta,
          p.highlight,
          p.border};
}

std::string_view themeName(UiTheme theme) {
  constexpr std::array<std::string_view, 4> kNames{"LIGHT", "DARK", "LAVENDER", "CORAL"};
  return kNames[indexOf(theme)];
}

UiTheme nextTheme(UiTheme theme) {
  switch (theme) {
    case UiTheme::Light:
      return UiTheme::Lavender;
    case UiTheme::Lavender:
      return UiTheme::Coral;
    case UiTheme::Coral:
      return UiTheme::Dark;
    // Leaves the switch for the shared return, which also brings unknown values back into the
    // cycle.
    case UiTheme::Dark:
      break;
  }
  return UiTheme::Light;
}

const ThemePalette& livePalette() {
  return live();
}

void publishLivePalette(const ThemePalette& palette) {
  live() = palette;
}

}  // namespace kv::ui
