// A dimension's style values as DIMSTYLE groups: the DIMSTYLE records the export derives from
// its dimensions, and the overrides a dimension that differs from its record carries itself.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/dimension_metadata.h"

namespace kv {

// How a group's value is written among a dimension's XDATA overrides.
enum class DxfDimStyleValueKind { kReal, kInteger, kText, kHandle };

struct DxfDimStyleGroup {
  int code = 0;
  DxfDimStyleValueKind kind = DxfDimStyleValueKind::kInteger;
  std::string value;  // as written
  // False for a value that only says the variable is not set, which a DIMSTYLE record leaves out.
  bool isSet = true;
};

// What the written DIMSTYLE table holds, by style name: the values its records give, and the
// handles of the STYLE records by name.
struct DxfDimStyleSnapshots {
  std::map<std::string, DimensionMetadata> styles;
  std::map<std::string, std::string> textStyleHandles;
};

// Every variable of the style as its group, in one fixed order of codes. Lengths are divided by
// the style's own DIMSCALE, which the reader multiplies back in. The text style (340) is written
// by the handle of the STYLE record of its font, and left out without one.
std::vector<DxfDimStyleGroup> dxfDimStyleGroups(
    const DimensionMetadata& style, const std::map<std::string, std::string>& textStyleHandles);

// After a DIMENSION's own groups: the XDATA overrides of the variables in which metadata differs
// from the record of its style, if the snapshots hold that record and metadata is not the
// default metadata (which takes its style's values).
void writeDxfDimStyleOverrides(std::ostream& out, const DxfDimStyleSnapshots* snapshots,
                               std::string_view styleName, const DimensionMetadata& metadata);

}  // namespace kv
