/*
 * Converts a plot-style entry to the editor's field texts and back. Going back, each text is
 * parsed and checked into a local value, and the entry is written only once all have passed, so a
 * refusal cannot leave it half changed. Numbers must fill their whole text, and the first fault
 * decides the message.
 */
#include "app/plot_style_editor/ctb_editor_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/layers/layer_color_text.h"
#include "core/text/format_fixed.h"
#include "core/text/parse_double.h"

namespace kv {
namespace {

constexpr std::size_t kRgbDigits = 6;
constexpr std::int32_t kMinScreening = 0;
constexpr std::int32_t kMaxScreening = 100;

bool refuseFields(std::string* error, std::string_view text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::optional<std::int32_t> parseIntInRange(std::string_view text, std::int32_t minimum,
                                            std::int32_t maximum) {
  // from_chars takes a minus but no plus; a plus must be followed by a digit.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  // The 64-bit value lets numbers beyond 32 bits be compared with the limits before narrowing;
  // those beyond 64 bits are reported by from_chars itself.
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  // Stopping before the end means trailing characters, so "12 " and "1.5" are refused.
  if (fault != std::errc{} || stop != end) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> parseRgbHex6(std::string_view text) {
  // Six characters leave no room for the "#" the colour reader also takes.
  if (text.size() != kRgbDigits) return std::nullopt;
  return parseColorHex(text);
}

std::string formatRgbHex6(std::uint32_t rgb) {
  // Drops the leading "#" of the formatted colour.
  return formatColorHex(rgb).substr(1);
}

CtbEntryFields ctbFieldsFromEntry(const PlotStyleEntry& entry) {
  CtbEntryFields fields;
  fields.rgb = formatRgbHex6(entry.rgb & 0xFFFFFFu);
  // Four decimals limit what survives a load and commit: 0.12345678 is shown as 0.1235 and stored
  // as 0.1235.
  fields.lineweight = ui::formatFixed(entry.lineweightMm, 4);
  fields.screening = std::to_string(entry.screening);
  fields.codes = {std::to_string(entry.linetype), std::to_string(entry.endStyle),
                  std::to_string(entry.joinStyle), std::to_string(entry.fillStyle)};
  fields.useObjectColor = entry.useObjectColor;
  fields.grayscale = entry.grayscale;
  fields.dithering = entry.dithering;
  return fields;
}

bool commitCtbFields(const CtbEntryFields& fields, PlotStyleEntry& entry, std::string* error) {
  const std::optional<std::uint32_t> rgb = parseRgbHex6(fields.rgb);
  if (!rgb) return refuseFields(error, kCtbRgbRefused);
  const std::optional<double> lineweight = parseDouble(fields.lineweight);
  // The finite test is needed for NaN, which would slip through both range comparisons because
  // each is false for it.
  if (!lineweight || !std::isfinite(*lineweight) || *lineweight < 0.0 ||
      *lineweight > kCtbMaxLineweightMm)
    return refuseFields(error, kCtbLineweightRefused);
  const std::optional<std::int32_t> screening =
      parseIntInRange(fields.screening, kMinScreening, kMaxScreening);
  if (!screening) return refuseFields(error, kCtbScreeningRefused);
  // Codes are collected here first, so a bad fourth code does not leave the first three in the
  // entry.
  std::array<std::int32_t, 4> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::optional<std::int32_t> code =
        parseIntInRange(fields.codes[i], std::numeric_limits<std::int16_t>::min(),
                        std::numeric_limits<std::int16_t>::max());
    if (!code) return refuseFields(error, kCtbCodeRefused);
    codes[i] = *code;
  }
  // No check may follow from here on, or a failure would find the entry partly written.
  entry.rgb = *rgb;
  entry.lineweightMm = *lineweight;
  entry.screening = *screening;
  entry.linetype = codes[0];
  entry.endStyle = codes[1];
  entry.joinStyle = codes[2];
  entry.fillStyle = codes[3];
  entry.useObjectColor = fields.useObjectColor;
  entry.grayscale = fields.grayscale;
  entry.dithering = fields.dithering;
  if (error) error->clear();
  return true;
}

}  // namespace kv
