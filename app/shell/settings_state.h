// The record the Settings window edits and the main window applies, the checks its number
// fields pass before anything is applied, and the window's scale on its monitor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/theme/ui_theme.h"

namespace kv::ui {

struct SettingsState {
  UiTheme themeId = UiTheme::Light;
  float buttonScale = 1.0f;
  float uiSpacing = 1.0f;
  float textTracking = 0.15f;  // device-independent pixels
  bool rulerVisible = false;
  bool rulerTick100 = true;
  bool rulerTick1000 = true;
  bool rulerTick10000 = true;
  bool gridVisible = false;
  bool snapMaster = true;
  bool gridSnap = false;
  bool objectSnap = true;
  bool ortho = false;
  bool polar = false;
  double gridSnapSpacing = 10.0;    // drawing units (millimetres)
  double polarIncrementDeg = 15.0;  // degrees
  double workPlaneAngleDeg = 0.0;   // degrees
  bool enterRecallsHistory = true;
  std::vector<std::filesystem::path> externalShxFolders;

  friend bool operator==(const SettingsState&, const SettingsState&) = default;
};

// What "Restore Defaults" loads: the defaults above.
SettingsState defaultSettingsState();

// A number field's text: a number, optionally after and before blanks, finite, at most 127
// characters; anything else is empty.
std::optional<double> parseSettingsNumber(std::string_view text);

// The six number fields as typed and the ten switches as checked in the window, in the order the
// window checks them.
struct SettingsFields {
  std::string buttonScale;
  std::string uiSpacing;
  std::string textTracking;
  std::string gridSnapSpacing;
  std::string polarIncrement;
  std::string workPlaneAngle;
  bool rulerVisible = false;
  bool rulerTick100 = false;
  bool rulerTick1000 = false;
  bool rulerTick10000 = false;
  bool gridVisible = false;
  bool snapMaster = false;
  bool gridSnap = false;
  bool objectSnap = false;
  bool ortho = false;
  bool polar = false;
  bool enterRecallsHistory = false;
};

// Checks the numbers in window order and, when all pass, writes them and the switches into
// state: polar wins over ortho, and grid or object snap turns the snap master on. On the first
// refused number state is untouched and message holds its text.
bool validateSettingsFields(const SettingsFields& fields, SettingsState& state,
                            std::string* message);

// The fields a state shows: two decimals, the snap spacing three.
SettingsFields settingsFieldsOf(const SettingsState& state);

// The window's scale for the owner's DPI on a work area in pixels: the DPI's share of 96, but
// no larger than lets the 764 by 534 window with a 16-pixel margin fit; within 0.5 to 3.
double settingsWindowScale(unsigned dpi, int workWidth, int workHeight);

}  // namespace kv::ui
