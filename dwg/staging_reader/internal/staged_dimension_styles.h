// The dimension styles of a staged drawing as its dimensions and leaders are drawn with them:
// each DIMSTYLE row read once, by the rules the DXF import reads a DIMSTYLE record by.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/dimension_metadata.h"

namespace kv {
struct DwgStagedDimStyle;
}

namespace kv::staging_internal {

class StagedDimensionStyles {
 public:
  StagedDimensionStyles();
  explicit StagedDimensionStyles(const std::vector<DwgStagedDimStyle>& styles);

  // The style of that name in any case; else the drawing's Standard; else every variable's
  // default, as the DXF import draws a dimension whose style the drawing lacks.
  const DimensionMetadata& find(std::string_view name) const;

 private:
  std::unordered_map<std::string, DimensionMetadata> byName_;
  DimensionMetadata defaults_;
};

// A staged dimension that brought no values of its own (no text height) takes its style's; the
// text angle it sets itself stays.
void applyDimensionStyle(const StagedDimensionStyles& styles, std::string_view name,
                         DimensionMetadata& dimension);

}  // namespace kv::staging_internal
