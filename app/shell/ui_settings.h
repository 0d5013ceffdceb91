// The window preferences kept in "ui_settings.ini": interface scales, theme, rulers, command
// repetition and the print page settings, one "key=value" line each.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/layout/ribbon_geometry.h"
#include "app/shell/theme/ui_theme.h"
#include "plot/page_setup/plot_setup.h"

namespace kv::ui {

inline constexpr char kUiSettingsFileName[] = "ui_settings.ini";
// Nineteen short lines fill well under a kilobyte; anything larger is not a file we wrote.
inline constexpr std::size_t kMaxUiSettingsFileBytes = 64 * 1024;

// The interface metrics' ranges beside the button scale's; values outside are clamped, never
// refused.
inline constexpr float kMinTextTracking = -1.0f;
inline constexpr float kMaxTextTracking = 4.0f;
inline constexpr float kDefaultTextTracking = 0.15f;

// Every value the file carries, with the defaults of a new window.
struct UiSettings {
  float buttonScale = 1.0f;
  float uiSpacing = 1.0f;
  float textTracking = kDefaultTextTracking;  // device-independent pixels
  UiTheme theme = UiTheme::Light;
  bool repeatDetailedCommand = true;
  bool rulerVisible = false;
  int rulerUnit = 0;  // 0 mm, 1 cm, 2 m, 3 in, 4 ft
  bool rulerTick100 = true;
  bool rulerTick1000 = true;
  bool rulerTick10000 = true;
  bool realtimeTheme = false;
  PlotSetup plot;
  bool plotBoundaryPreview = false;
};

// Applies the file's lines over the values given: lines without "=", with an unknown key (keys
// match exactly, blanks included) or a value that does not read are skipped; the later of two
// lines wins. A carriage return before a line feed is dropped.
void applyUiSettingsText(std::string_view text, UiSettings& settings);
// The 19 lines in their fixed order, each ending in a line feed.
std::string formatUiSettings(const UiSettings& settings);

// A page setup's drawing unit as the file and the print wizard name it: "mm", "m", "inch",
// "foot", or "unspecified" for any other code.
std::string_view drawingUnitKeyword(std::uint8_t unit);

// The settings folder's "ui_settings.ini"; empty when the user has no data folder.
std::filesystem::path uiSettingsPath();
// Reads the file over the values given; false, with every value kept, when it is missing, not
// a regular file (links are not followed) or larger than the limit.
bool readUiSettingsFile(const std::filesystem::path& path, UiSettings& settings);
// Writes the whole file through an owner-only sibling that replaces it once complete on disk;
// false, with the previous file untouched, when that fails.
bool writeUiSettingsFile(const std::filesystem::path& path, const UiSettings& settings);

// The switch word of a toggle command: ON and 1 give true, OFF and 0 false (letters compared
// without case); any other word, or none, gives the opposite of the current state.
bool parseOnOff(std::string_view word, bool current);
// The same for a toggle command's tokens: the word is the second token, when there is one.
bool parseOnOffArgument(const std::vector<std::string>& tokens, bool current);

}  // namespace kv::ui
