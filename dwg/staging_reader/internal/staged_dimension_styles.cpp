// The dimension styles of a staged drawing, read once by the DXF import's DIMSTYLE rules.
#include "dwg/staging_reader/internal/staged_dimension_styles.h"

#include <utility>

#include "core/text/ascii_upper.h"
#include "dwg/staging/dwg_staged_records.h"
#include "dxf/dim_style_overrides.h"

namespace kv::staging_internal {
namespace {

// Resolves a style name to ready dimension values. The constructor converts each staged row once
// and files it under its upper-case name, find looks names up in that form, and
// applyDimensionStyle copies the result into a dimension that has no text height.
constexpr std::string_view kStandard = "STANDARD";

}  // namespace

StagedDimensionStyles::StagedDimensionStyles() : defaults_(dimStyleOfNamedVariables({})) {}

StagedDimensionStyles::StagedDimensionStyles(const std::vector<DwgStagedDimStyle>& styles)
    : defaults_(dimStyleOfNamedVariables({})) {
  byName_.reserve(styles.size());
  for (const DwgStagedDimStyle& staged : styles) {
    DimensionMetadata style = dimStyleOfNamedVariables(staged.variables);
    style.textStyleName = staged.textStyleName;
    style.sourceFont = staged.textStyleFontPath;
    // emplace keeps the first row of a name, though readDimStyles already refuses names that
    // differ only in case.
    byName_.emplace(asciiUpperCopy(staged.name), std::move(style));
  }
}

const DimensionMetadata& StagedDimensionStyles::find(std::string_view name) const {
  if (const auto found = byName_.find(asciiUpperCopy(name)); found != byName_.end())
    return found->second;
  if (const auto found = byName_.find(std::string(kStandard)); found != byName_.end())
    return found->second;
  return defaults_;
}

void applyDimensionStyle(const StagedDimensionStyles& styles, std::string_view name,
                         DimensionMetadata& dimension) {
  if (dimension.textHeight > 0.0) return;
  // Works on a copy, because the style is shared by other dimensions and the assignment below
  // replaces every field.
  DimensionMetadata merged = styles.find(name);
  merged.hasTextRotation = dimension.hasTextRotation;
  merged.textRotation = dimension.textRotation;
  dimension = std::move(merged);
}

}  // namespace kv::staging_internal
