/*
 * Reads the plot scale and drawing unit from text. The scale is trimmed, freed of its prefix,
 * checked for plain notation and only then converted and range-checked; the unit is an exact match
 * against a short table.
 */
#include "core/units/plot_units.h"

#include <charconv>
#include <cmath>

namespace kv {
namespace {

std::string_view trimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// from_chars alone would take "1e3" and "inf"; the plot scale is written in plain fixed notation.
bool isFixedNotation(std::string_view text) {
  bool sawDigit = false;
  bool sawPoint = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      sawDigit = true;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      return false;
    }
  }
  // Without this an empty text or a lone point would pass.
  return sawDigit;
}

}  // namespace

std::optional<double> parsePlotScaleDenominator(std::string_view text) {
  text = trimBlanksAndTabs(text);
  // Only one prefix goes: "1: 250" becomes "250", while "1:1:50" leaves "1:50", whose colon is
  // then refused.
  if (text.starts_with("1:")) text = trimBlanksAndTabs(text.substr(2));
  if (!isFixedNotation(text)) return std::nullopt;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Both limits are themselves accepted; a zero denominator falls below the lower one.
  if (!std::isfinite(value) || value < 1e-6 || value > 1e9) return std::nullopt;
  return value;
}

}  // namespace kv

namespace kv::ui {

int parsePlotDrawingUnit(std::string_view text) {
  struct Spelling {
    std::string_view word;
    int unit;
  };
  static constexpr Spelling kSpellings[] = {
      {"mm", 1},   {"MM", 1},   {"m", 2},  {"M", 2},  {"in", 3},   {"IN", 3},
      {"inch", 3}, {"INCH", 3}, {"ft", 4}, {"FT", 4}, {"foot", 4}, {"FOOT", 4},
  };
  for (const Spelling& spelling : kSpellings)
    if (text == spelling.word) return spelling.unit;
  // No spelling maps to 0, so callers can tell a refusal from a unit.
  return 0;
}

}  // namespace kv::ui
