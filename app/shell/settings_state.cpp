// The Settings window's checks and number texts, kept apart from the window so that they can be
// tested without one.
#include "app/shell/settings_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text/parse_double.h"

namespace kv::ui {
namespace {

// Longer field texts are not numbers anyone typed.
constexpr std::size_t kMaxNumberFieldChars = 127;
// The design size of the window and the room it keeps from the work area's edges.
constexpr double kDesignWidthWithMargin = 764.0;
constexpr double kDesignHeightWithMargin = 534.0;
// Taken once from the work area's width and once from its height before the scale is worked out.
constexpr int kWorkAreaMargin = 32;
// With no other limit in play, these correspond to 48 and 288 DPI.
constexpr double kMinWindowScale = 0.5;
constexpr double kMaxWindowScale = 3.0;

// The range of one text field and the message for a value outside it. The member pointer lets a
// single loop check all the fields; lowExclusive refuses the low bound itself.
struct NumberRule {
  std::string SettingsFields::*field;
  double low;
  double high;
  bool lowExclusive;
  const char* message;
};

// The row order is a contract: validateSettingsFields picks the parsed values by index, and the
// first failing row decides the message. The infinite bounds of the last row leave any finite
// angle acceptable.
constexpr NumberRule kNumberRules[] = {
    {&SettingsFields::buttonScale, 0.70, 1.60, false,
     "UI button scale must be between 0.70 and 1.60."},
    {&SettingsFields::uiSpacing, 0.65, 1.75, false, "UI spacing must be between 0.65 and 1.75."},
    {&SettingsFields::textTracking, -1.0, 4.0, false,
     "Text tracking must be between -1.0 and 4.0 DIP."},
    {&SettingsFields::gridSnapSpacing, 0.0, 1e9, true,
     "Grid snap spacing must be greater than 0 and no more than 1e9."},
    {&SettingsFields::polarIncrement, 0.1, 180.0, false,
     "Polar increment must be between 0.1 and 180 degrees."},
    {&SettingsFields::workPlaneAngle, -HUGE_VAL, HUGE_VAL, false,
     "Working-plane angle must be a valid number."},
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// to_chars ignores the locale, so the decimal separator is always a point. A number too long for
// the buffer, such as 1e70, comes out as "0".
std::string fixed(double value, int decimals) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc{}) return "0";
  return std::string(buffer, end);
}

}  // namespace

SettingsState defaultSettingsState() {
  return SettingsState{};
}

std::optional<double> parseSettingsNumber(std::string_view text) {
  // The length is checked before trimming, so trailing blanks count towards the 127.
  if (text.size() > kMaxNumberFieldChars) return std::nullopt;
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return parseDouble(text);
}

bool validateSettingsFields(const SettingsFields& fields, SettingsState& state,
                            std::string* message) {
  // Values are collected here first, so a bad field leaves the state wholly unchanged, including
  // the fields that passed before it.
  double values[std::size(kNumberRules)] = {};
  for (std::size_t i = 0; i < std::size(kNumberRules); ++i) {
    const NumberRule& rule = kNumberRules[i];
    const std::optional<double> value = parseSettingsNumber(fields.*rule.field);
    // A NaN fails both comparisons and is refused like an unreadable text.
    const bool aboveLow = value && (rule.lowExclusive ? *value > rule.low : *value >= rule.low);
    if (!value || !aboveLow || *value > rule.high) {
      if (message) *message = rule.message;
      return false;
    }
    values[i] = *value;
  }
  state.buttonScale = static_cast<float>(values[0]);
  state.uiSpacing = static_cast<float>(values[1]);
  state.textTracking = static_cast<float>(values[2]);
  state.gridSnapSpacing = values[3];
  state.polarIncrementDeg = values[4];
  state.workPlaneAngleDeg = values[5];
  state.rulerVisible = fields.rulerVisible;
  state.rulerTick100 = fields.rulerTick100;
  state.rulerTick1000 = fields.rulerTick1000;
  state.rulerTick10000 = fields.rulerTick10000;
  state.gridVisible = fields.gridVisible;
  state.gridSnap = fields.gridSnap;
  state.objectSnap = fields.objectSnap;
  state.polar = fields.polar;
  // Polar and ortho exclude each other in the state; polar wins when both are ticked.
  state.ortho = fields.ortho && !fields.polar;
  // Turning on either snap turns on the master as well, even when its own box is unticked.
  state.snapMaster = fields.snapMaster || fields.gridSnap || fields.objectSnap;
  state.enterRecallsHistory = fields.enterRecallsHistory;
  return true;
}

// The texts are rounded, so validating them again stores the rounded number: a spacing factor of
// 1.234 shows as "1.23" and returns as 1.23. Grid spacing keeps a third decimal.
SettingsFields settingsFieldsOf(const SettingsState& state) {
  SettingsFields f;
  f.buttonScale = fixed(state.buttonScale, 2);
  f.uiSpacing = fixed(state.uiSpacing, 2);
  f.textTracking = fixed(state.textTracking, 2);
  f.gridSnapSpacing = fixed(state.gridSnapSpacing, 3);
  f.polarIncrement = fixed(state.polarIncrementDeg, 2);
  f.workPlaneAngle = fixed(state.workPlaneAngleDeg, 2);
  f.rulerVisible = state.rulerVisible;
  f.rulerTick100 = state.rulerTick100;
  f.rulerTick1000 = state.rulerTick1000;
  f.rulerTick10000 = state.rulerTick10000;
  f.gridVisible = state.gridVisible;
  f.snapMaster = state.snapMaster;
  f.gridSnap = state.gridSnap;
  f.objectSnap = state.objectSnap;
  f.ortho = state.ortho;
  f.polar = state.polar;
  f.enterRecallsHistory = state.enterRecallsHistory;
  return f;
}

// The tightest of three factors wins. At 192 DPI on a 1920 by 1040 work area they are 2.0, 1888 /
// 764 = 2.47 and 1008 / 534 = 1.89, so the height decides. A DPI of 0 counts as 96.
double settingsWindowScale(unsigned dpi, int workWidth, int workHeight) {
  const double byDpi = (dpi == 0 ? 96.0 : static_cast<double>(dpi)) / 96.0;
  // The minimum of 1 keeps the factor positive when the work area is smaller than the margin; the
  // final clamp then raises the result to 0.5.
  const double byWidth = std::max(workWidth - kWorkAreaMargin, 1) / kDesignWidthWithMargin;
  const double byHeight = std::max(workHeight - kWorkAreaMargin, 1) / kDesignHeightWithMargin;
  return std::clamp(std::min({byDpi, byWidth, byHeight}), kMinWindowScale, kMaxWindowScale);
}

}  // namespace kv::ui
