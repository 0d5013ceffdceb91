// Applies each DIMENSION's DIMSTYLE values from the parsed DXF and reports styles that are missing.
#include "dwg/validation/dimension_style_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dim_style_overrides.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// Keeps one drawing full of unknown styles from flooding the report's warnings.
constexpr std::size_t kMaxWarningsForMissingStyle = 80;

}  // namespace

bool applyDimensionStyle(const ParsedDxf& parsed, double millimetresPerUnit,
                         DxfDimensionGeometry& dimension) {
  std::optional<DimensionMetadata> style =
      dxfDimStyleWithOverrides(parsed, dimension.styleName, dimension.styleOverrides);
  if (!style) return false;
  DimensionMetadata merged = std::move(*style);
  if (dimension.metadata.hasTextRotation != 0) {
    merged.hasTextRotation = dimension.metadata.hasTextRotation;
    merged.textRotation = dimension.metadata.textRotation;
  }
  if (millimetresPerUnit > 0.0) merged.linearScale /= millimetresPerUnit;
  dimension.metadata = std::move(merged);
  return true;
}

void warnMissingDimensionStyle(DwgValidationReport* report, const std::string& styleName) {
  if (report != nullptr && report->warnings.size() < kMaxWarningsForMissingStyle) {
    report->warnings.push_back("DIMENSION references missing DIMSTYLE: " + styleName +
                               "; presentation precision unverified");
  }
}

void checkDimensionStyleReferences(const DimensionStyleCheckContext& context,
                                   std::vector<DecodedDxfEntity>& entities) {
  DwgValidationReport* report = context.report != nullptr ? *context.report : nullptr;
  const double millimetresPerUnit =
      context.millimetresPerUnit != nullptr ? *context.millimetresPerUnit : 0.0;
  for (DecodedDxfEntity& entity : entities) {
    auto* dimension = std::get_if<DxfDimensionGeometry>(&entity.geometry);
    if (dimension == nullptr) continue;
    if (!applyDimensionStyle(context.parsed, millimetresPerUnit, *dimension))
      warnMissingDimensionStyle(report, dimension->styleName);
  }
}

}  // namespace kv
