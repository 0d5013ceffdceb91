// The window's four colour themes: their ids, keywords and palettes, and the live palette that
// every painter reads while it draws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::ui {

// Any other value is read as Light everywhere.
enum class UiTheme : std::uint8_t { Light = 0, Dark = 1, Lavender = 2, Coral = 3 };

// Ten colours, each 0x00RRGGBB.
struct ThemePalette {
  std::uint32_t windowBackground = 0;  // what the window is cleared to
  std::uint32_t panelBackground = 0;   // panel surfaces
  std::uint32_t panelRaised = 0;       // the second surface level
  std::uint32_t inputBackground = 0;   // the command line
  std::uint32_t text = 0;
  std::uint32_t textMuted = 0;
  std::uint32_t accent = 0;
  std::uint32_t accentBackground = 0;
  std::uint32_t highlight = 0;
  std::uint32_t border = 0;

  friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

inline constexpr std::size_t kThemePaletteSlots = 10;

// The built-in palette of a theme.
const ThemePalette& themePalette(UiTheme theme);
// The fourteen colours the painted dialogs index (0xRRGGBB): entries 0..7 are slots
// windowBackground..accentBackground, 8 the dark preview panel, 9 its title text, 10 its row
// labels, 11 the markup magenta, 12 highlight and 13 border.
inline constexpr std::size_t kDialogPaletteEntries = 14;
using DialogPalette = std::array<std::uint32_t, kDialogPaletteEntries>;
// A theme index as the dialogs receive it: 1 DARK, 2 LAVENDER, 3 CORAL, anything else LIGHT.
DialogPalette dialogPalette(std::uint8_t themeIndex);

// "LIGHT", "DARK", "LAVENDER" or "CORAL".
std::string_view themeName(UiTheme theme);
// The cycle LIGHT, LAVENDER, CORAL, DARK, LIGHT.
UiTheme nextTheme(UiTheme theme);

// The process's live palette, LIGHT until something publishes another. UI thread only.
const ThemePalette& livePalette();
void publishLivePalette(const ThemePalette& palette);

}  // namespace kv::ui
