// The text shown at a dimension's anchor: the measured value formatted, decorated and merged
// into the override text.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "core/text/format_fixed.h"
#include "core/text/text_block_lines.h"

namespace kv {
namespace {

// More decimals than this only print noise of the double.
constexpr std::int32_t kMaxDimensionPrecision = 16;
// The marker in an override text that stands for the measured text.
constexpr std::string_view kMeasuredMarker = "<>";

constexpr std::string_view kDegreeSign = "\xC2\xB0";        // U+00B0
constexpr std::string_view kDiameterSign = "\xE2\x8C\x80";  // U+2300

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
  text += ui::formatFixed(value, precision);
  if (angular) text += kDegreeSign;
  if (style.precision >= 0) text = style.textPrefix + text + style.textSuffix;
  if (record.textOverride.empty()) return text;
  std::string result = record.textOverride;
  std::size_t from = 0;
  while ((from = result.find(kMeasuredMarker, from)) != std::string::npos) {
    result.replace(from, kMeasuredMarker.size(), text);
    from += text.size();
  }
  return result;
}

Vec2 dimensionTextStart(const DimensionGeometry& geometry, std::string_view text, double height) {
  const double width =
      kTextCharacterWidth * height * static_cast<double>(measureTextBlockLines(text).longestLine);
  const double back = std::isfinite(width) ? width * 0.5 : 0.0;
  return {geometry.textAnchor.x - back * std::cos(geometry.textAngle),
          geometry.textAnchor.y - back * std::sin(geometry.textAngle)};
}

}  // namespace kv
