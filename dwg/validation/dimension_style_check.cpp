// Applies each DIMENSION's DIMSTYLE values from the parsed DXF and reports styles that are missing.
#include "dwg/validation/dimension_style_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/dimension/dimension_arrows.h"
#include "core/text/ascii_upper.h"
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
  const bool found = style.has_value();
  if (!found) {
    // A dimension whose style the drawing lacks keeps the values it brought along; one without
    // any is drawn by the drawing's Standard style, else by the variables' defaults, as other
    // programs draw it, not at the height the program gives new texts.
    if (dimension.metadata.textHeight > 0.0) return false;
    style = dxfDimStyleWithOverrides(parsed, "Standard", dimension.styleOverrides);
    if (!style) style = dxfDefaultDimStyleWithOverrides(parsed, dimension.styleOverrides);
  }
  DimensionMetadata merged = std::move(*style);
  const DxfDimensionArrows arrows = dxfDimensionArrows(
      parsed, found ? std::string_view(dimension.styleName) : "Standard", dimension.styleOverrides);
  // A style that names no arrowhead block has the closed filled arrowhead.
  merged.arrowBlockName =
      arrows.first.empty() ? std::string(kClosedFilledArrowBlock) : arrows.first;
  dimension.arrowsDiffer = asciiUpperCopy(arrows.first) != asciiUpperCopy(arrows.second);
  if (dimension.metadata.hasTextRotation != 0) {
    merged.hasTextRotation = dimension.metadata.hasTextRotation;
    merged.textRotation = dimension.metadata.textRotation;
  }
  if (millimetresPerUnit > 0.0) merged.linearScale /= millimetresPerUnit;
  dimension.metadata = std::move(merged);
  return found;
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
