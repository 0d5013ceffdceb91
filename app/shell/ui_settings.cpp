/*
 * Stores the user-interface settings as lines of key=value. Reading passes from readUiSettingsFile
 * through applyUiSettingsText to applySetting, which changes only what a line names, so the values
 * already in the caller's record serve as defaults. Lines apply in order, and a later one can
 * override an earlier one. Writing formats the complete record first and then replaces the file. A
 * key has to be spelled the same in applySetting and formatUiSettings, or its setting is written
 * but not read back.
 */
#include "app/shell/ui_settings.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/shell/file_names.h"
#include "app/shell/settings_directory.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "core/io/replacing_file_write.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "core/units/plot_units.h"
#include "core/units/ruler_unit.h"
#include "platform/fs/bounded_file_read.h"

namespace kv::ui {
namespace {

// These limits apply on reading only; formatUiSettings writes values as they are.
constexpr double kMinStoredDenominator = 0.01;
constexpr double kMaxStoredDenominator = 1e9;
constexpr double kMaxMarginMm = 100.0;

// Indexed by rulerUnit when writing, so the order has to match the unit numbers.
constexpr std::array<std::string_view, 5> kRulerUnitWords = {"mm", "cm", "m", "in", "ft"};

// Only the single character "0" is false; an empty value, "false" or "00" are all true.
bool settingsBoolean(std::string_view value) {
  return value != "0";
}

// Tells two kinds of bad input apart: text that is no number gives nothing, and the caller keeps
// its present value, while a number out of range moves to the nearest limit.
std::optional<float> clampedFloat(std::string_view value, float low, float high) {
  const std::optional<double> number = parseDouble(value);
  if (!number) return std::nullopt;
  // Narrowed before clamping, so rounding to float cannot carry the result past a limit.
  return std::clamp(static_cast<float>(*number), low, high);
}

// The same rule in double: with limits 0 and 100, a value of 250 becomes 100 and -5 becomes 0.
std::optional<double> clampedDouble(std::string_view value, double low, double high) {
  const std::optional<double> number = parseDouble(value);
  if (!number) return std::nullopt;
  return std::clamp(*number, low, high);
}

// Unlike a bad number, an unknown word does not keep the present theme but selects Light. LILAC is
// read as Lavender, though themeName writes LAVENDER.
UiTheme themeFromKeyword(std::string_view value) {
  const std::string word = asciiUpperCopy(value);
  if (word == "DARK") return UiTheme::Dark;
  if (word == "LAVENDER" || word == "LILAC") return UiTheme::Lavender;
  if (word == "CORAL") return UiTheme::Coral;
  return UiTheme::Light;
}

// Keys must match exactly, including letter case and blanks; an unknown key falls through the
// chain and changes nothing.
void applySetting(std::string_view key, std::string_view value, UiSettings& s) {
  if (key == "button_scale") {
    s.buttonScale = clampedFloat(value, kMinButtonScale, kMaxButtonScale).value_or(s.buttonScale);
  } else if (key == "ui_spacing") {
    s.uiSpacing = clampedFloat(value, kMinSpacing, kMaxSpacing).value_or(s.uiSpacing);
  } else if (key == "text_tracking") {
    s.textTracking =
        clampedFloat(value, kMinTextTracking, kMaxTextTracking).value_or(s.textTracking);
  } else if (key == "theme") {
    s.theme = themeFromKeyword(value);
  } else if (key == "repeat_detailed_command") {
    s.repeatDetailedCommand = settingsBoolean(value);
  } else if (key == "ruler_visible") {
    s.rulerVisible = settingsBoolean(value);
  } else if (key == "ruler_unit") {
    // Any word of 1 to 19 characters that names no unit is millimetres.
    if (const std::optional<int> unit = parseRulerUnit(value)) s.rulerUnit = *unit;
  } else if (key == "ruler_tick_100") {
    s.rulerTick100 = settingsBoolean(value);
  } else if (key == "ruler_tick_1000") {
    s.rulerTick1000 = settingsBoolean(value);
  } else if (key == "ruler_tick_10000") {
    s.rulerTick10000 = settingsBoolean(value);
  } else if (key == "realtime_theme") {
    s.realtimeTheme = settingsBoolean(value);
  } else if (key == "plot_scale_denominator") {
    s.plot.storedDenominator = clampedDouble(value, kMinStoredDenominator, kMaxStoredDenominator)
                                   .value_or(s.plot.storedDenominator);
  } else if (key == "plot_auto_reduce") {
    // Sets the same field as plot_scale_mode below, in the opposite sense: "0" means fixed. When
    // both keys are present, the later line decides.
    s.plot.scaleFixed = value == "0";
  } else if (key == "plot_paper") {
    const std::string paper = asciiUpperCopy(value);
    // Accepts exactly A0 to A4 in either letter case: "a3" stores 3, while "A5" or "A10" leaves
    // the paper as it was.
    if (paper.size() == 2 && paper[0] == 'A' && paper[1] >= '0' && paper[1] <= '4')
      s.plot.paper = static_cast<std::uint8_t>(paper[1] - '0');
  } else if (key == "plot_orientation") {
    // Every word other than PORTRAIT, even an empty one, selects 1.
    s.plot.orientation = asciiUpperCopy(value) == "PORTRAIT" ? 0 : 1;
  } else if (key == "plot_scale_mode") {
    s.plot.scaleFixed = asciiUpperCopy(value) == "FIXED";
  } else if (key == "plot_margin_mm") {
    s.plot.marginMm = clampedDouble(value, 0.0, kMaxMarginMm).value_or(s.plot.marginMm);
  } else if (key == "plot_drawing_unit") {
    // Matched with the letter case the program writes; "Inch" or "unspecified" change nothing.
    if (const int unit = parsePlotDrawingUnit(value); unit != 0)
      s.plot.drawingUnit = static_cast<std::uint8_t>(unit);
  } else if (key == "plot_boundary_preview") {
    s.plotBoundaryPreview = settingsBoolean(value);
  }
}

// Six significant digits without trailing zeros ("1", "0.15", "100", "1e+09").
std::string settingsNumber(double value) {
  // Longer values are rounded, so 12345.678 is stored as 12345.7 and does not come back exactly.
  return generalNumberText(value, 6);
}

// Nothing is escaped, so a key must not contain an equals sign, nor a value a line break.
void appendSettingLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(value).append("\n");
}

std::string_view settingsFlag(bool on) {
  return on ? "1" : "0";
}

}  // namespace

std::string_view drawingUnitKeyword(std::uint8_t unit) {
  switch (unit) {
    case kDrawingUnitMillimetres:
      return "mm";
    case kDrawingUnitMetres:
      return "m";
    case kDrawingUnitInches:
      return "inch";
    case kDrawingUnitFeet:
      return "foot";
    // The reader ignores this word, so a record with no known unit leaves the reader's own unit in
    // place.
    default:
      return "unspecified";
  }
}

void applyUiSettingsText(std::string_view text, UiSettings& settings) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break needs its own case: npos + 1 wraps to 0, nothing would be
    // removed and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Files with CRLF line ends leave a carriage return behind; kept, it would turn "0" into a
    // value that settingsBoolean reads as true.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first equals sign splits the line, so "a=b=c" has the value "b=c". Lines without
    // one, such as blank lines, are skipped.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    applySetting(line.substr(0, equals), line.substr(equals + 1), settings);
  }
}

std::string formatUiSettings(const UiSettings& s) {
  std::string out;
  appendSettingLine(out, "button_scale", settingsNumber(s.buttonScale));
  appendSettingLine(out, "ui_spacing", settingsNumber(s.uiSpacing));
  appendSettingLine(out, "text_tracking", settingsNumber(s.textTracking));
  appendSettingLine(out, "theme", themeName(s.theme));
  appendSettingLine(out, "repeat_detailed_command", settingsFlag(s.repeatDetailedCommand));
  appendSettingLine(out, "ruler_visible", settingsFlag(s.rulerVisible));
  // Guards the array index: a unit outside 0 to 4 is written as "mm".
  const bool knownUnit = s.rulerUnit >= 0 && s.rulerUnit < static_cast<int>(kRulerUnitWords.size());
  appendSettingLine(out, "ruler_unit", kRulerUnitWords[knownUnit ? s.rulerUnit : 0]);
  appendSettingLine(out, "ruler_tick_100", settingsFlag(s.rulerTick100));
  appendSettingLine(out, "ruler_tick_1000", settingsFlag(s.rulerTick1000));
  appendSettingLine(out, "ruler_tick_10000", settingsFlag(s.rulerTick10000));
  appendSettingLine(out, "realtime_theme", settingsFlag(s.realtimeTheme));
  // Takes the result of scaleDenominator(), while reading puts the number into storedDenominator.
  appendSettingLine(out, "plot_scale_denominator", settingsNumber(s.plot.scaleDenominator()));
  // Has to agree with plot_scale_mode below: a fixed scale writes "0" here and FIXED there.
  appendSettingLine(out, "plot_auto_reduce", settingsFlag(!s.plot.scaleFixed));
  appendSettingLine(out, "plot_paper", paperSizeName(s.plot.paper));
  appendSettingLine(out, "plot_orientation", orientationName(s.plot.orientation));
  appendSettingLine(out, "plot_scale_mode", s.plot.scaleFixed ? "FIXED" : "FIT");
  appendSettingLine(out, "plot_margin_mm", settingsNumber(s.plot.marginMm));
  appendSettingLine(out, "plot_drawing_unit", drawingUnitKeyword(s.plot.drawingUnit));
  appendSettingLine(out, "plot_boundary_preview", settingsFlag(s.plotBoundaryPreview));
  return out;
}

std::filesystem::path uiSettingsPath() {
  const std::filesystem::path folder = settingsDirectory();
  // Joining an empty folder with the file name would give a relative path, hence a file in the
  // current directory. The empty path returned instead makes both reading and writing fail.
  if (folder.empty()) return {};
  return folder / kUiSettingsFileName;
}

bool readUiSettingsFile(const std::filesystem::path& path, UiSettings& settings) {
  if (path.empty()) return false;
  std::string text;
  // Any result but kRead leaves the settings untouched, since the text is applied only after the
  // read has succeeded.
  if (platform::readRegularFileNoFollow(path, kMaxUiSettingsFileBytes, &text) !=
      platform::BoundedReadResult::kRead)
    return false;
  applyUiSettingsText(text, settings);
  return true;
}

bool writeUiSettingsFile(const std::filesystem::path& path, const UiSettings& settings) {
  if (path.empty()) return false;
  const std::string bytes = formatUiSettings(settings);
  return writeFileReplacing(path, bytes, ".tmp", ReplacedFileAccess::kOwnerOnly) ==
         ReplacingWriteResult::kWritten;
}

// Words other than ON, OFF, 1 and 0 toggle, and so does an empty one: with current true, "maybe"
// gives false.
bool parseOnOff(std::string_view word, bool current) {
  const std::string upper = asciiUpperCopy(word);
  if (upper == "ON" || upper == "1") return true;
  if (upper == "OFF" || upper == "0") return false;
  return !current;
}

bool parseOnOffArgument(const std::vector<std::string>& tokens, bool current) {
  // Only the second token is looked at. Without it the word is empty, so a command given alone
  // toggles.
  return parseOnOff(tokens.size() > 1 ? std::string_view(tokens[1]) : std::string_view(), current);
}

}  // namespace kv::ui
