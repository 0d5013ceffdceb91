// The text shown at a dimension's anchor: the measured value formatted, decorated and merged
// into the override text.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "core/text/cad_text.h"
#include "core/text/format_fixed.h"
#include "core/text/mtext_top_left.h"
#include "core/text/text_block_lines.h"

namespace kv {
namespace {

// More decimals than this only print noise of the double.
constexpr std::int32_t kMaxDimensionPrecision = 16;
// The marker in an override text that stands for the measured text.
constexpr std::string_view kMeasuredMarker = "<>";

// The zero suppression the source drawing gives (DXF group 78) among the source options, and
// its bits for decimal values.
constexpr std::size_t kZeroSuppression = 6;
constexpr std::int32_t kSuppressLeadingZero = 4;
constexpr std::int32_t kSuppressTrailingZeros = 8;

constexpr std::string_view kDegreeSign = "\xC2\xB0";        // U+00B0
constexpr std::string_view kDiameterSign = "\xE2\x8C\x80";  // U+2300

// "10.50" as the drawing asks: "10.5" without trailing zeros (and "10" without a bare point),
// ".5" for "0.5" without the leading zero.
std::string suppressZeros(std::string number, std::int32_t suppression) {
  if (suppression < 0) return number;
  const std::size_t point = number.find('.');
  if ((suppression & kSuppressTrailingZeros) != 0 && point != std::string::npos) {
    while (number.back() == '0')
      number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  if ((suppression & kSuppressLeadingZero) != 0) {
    const std::size_t digits = number.front() == '-' ? 1 : 0;
    if (number.compare(digits, 2, "0.") == 0) number.erase(digits, 1);
  }
  return number;
}

}  // namespace

std::string dimensionText(const DimensionRecord& record, std::int32_t defaultPrecision) {
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
  if (!geometry || !geometry->valid) return {};
  if (record.textOverride == " ") return {};
  const DimensionMetadata& style = record.metadata;
  const std::int32_t precision = std::clamp(
      style.precision >= 0 ? style.precision : defaultPrecision, 0, kMaxDimensionPrecision);
  const bool angular = record.dimensionType == 2;
  const double value = angular ? geometry->measured * 180.0 / std::numbers::pi
                               : geometry->measured * style.linearScale;
  if (!std::isfinite(value)) return {};
  std::string text;
  if (record.dimensionType == 4) text = "R";
  if (record.dimensionType == 3) text = kDiameterSign;
  // Angles take their zero suppression from a setting of their own, which is not kept.
  text += angular ? ui::formatFixed(value, precision)
                  : suppressZeros(ui::formatFixed(value, precision),
                                  style.sourceOptions[kZeroSuppression]);
  if (angular) text += kDegreeSign;
  if (style.precision >= 0) text = style.textPrefix + text + style.textSuffix;
  if (record.textOverride.empty()) return text;
  std::string result = record.textOverride;
  std::size_t from = 0;
  while ((from = result.find(kMeasuredMarker, from)) != std::string::npos) {
    result.replace(from, kMeasuredMarker.size(), text);
    from += text.size();
  }
  // An override is written in the MTEXT notation: its codes are resolved, not shown.
  return stripMTextFormatting(result);
}

Vec2 dimensionTextStart(const DimensionGeometry& geometry, std::string_view text, double height) {
  const std::string drawn = drawnCadText(text, false);
  const double width = estimatedTextWidth(drawn, height);
  const double back = std::isfinite(width) ? width * 0.5 : 0.0;
  // A dimension's text is an MTEXT placed by its middle: its block of lines, one text height for
  // the first and the MTEXT line pitch for each further one, is centred on the anchor.
  const auto further = static_cast<double>(measureTextBlockLines(drawn).lines - 1);
  const double blockHeight = height + further * kMTextLinePitch * height;
  const double up = std::isfinite(blockHeight) ? blockHeight * 0.5 - height : 0.0;
  const double c = std::cos(geometry.textAngle);
  const double s = std::sin(geometry.textAngle);
  return {geometry.textAnchor.x - back * c - up * s, geometry.textAnchor.y - back * s + up * c};
}

}  // namespace kv
