// A dimension's style values as DIMSTYLE groups: the DIMSTYLE records the export derives from
// its dimensions, and the overrides a dimension that differs from its record carries itself.
#pragma once

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/dimension_metadata.h"

namespace kv {

class DxfHandleContext;
struct BlockDefinition;

// The arrowhead blocks a DIMSTYLE record or a dimension's overrides can name, by upper-cased
// block name: each written definition with its BLOCK_RECORD handle, and the closed filled
// arrowhead, which a style names by no block, as handle "0".
using DxfArrowBlockHandles = std::map<std::string, std::string>;

// The arrowhead blocks of the definitions written; without a context the handles are empty, for
// checks that only ask which names the file can carry.
DxfArrowBlockHandles dxfArrowBlockHandles(std::span<const BlockDefinition> definitions,
                                          const DxfHandleContext* context);

// Whether the file can name the arrowhead block: a written definition or the closed filled one.
bool dxfCarriesArrowBlock(const DxfArrowBlockHandles& arrows, std::string_view blockName);

// How a group's value is written among a dimension's XDATA overrides.
enum class DxfDimStyleValueKind { kReal, kInteger, kText, kHandle };

struct DxfDimStyleGroup {
  int code = 0;
  DxfDimStyleValueKind kind = DxfDimStyleValueKind::kInteger;
  std::string value;  // as written
  // False for a value that only says the variable is not set, which a DIMSTYLE record leaves out.
  bool isSet = true;
};

// What the written DIMSTYLE table holds, by style name: the values its records give, the handles
// of the STYLE records by name and the arrowhead blocks it can name.
struct DxfDimStyleSnapshots {
  std::map<std::string, DimensionMetadata> styles;
  std::map<std::string, std::string> textStyleHandles;
  DxfArrowBlockHandles arrowBlocks;
};

// Every variable of the style as its group, in one fixed order of codes. Lengths are divided by
// the style's own DIMSCALE, which the reader multiplies back in. The text style (340) is written
// by the handle of the STYLE record of its font, and left out without one; the arrowhead block
// (342) by the handle of its BLOCK_RECORD, left out for the closed filled one and for a block
// the file does not hold.
std::vector<DxfDimStyleGroup> dxfDimStyleGroups(
    const DimensionMetadata& style, const std::map<std::string, std::string>& textStyleHandles,
    const DxfArrowBlockHandles& arrowBlocks);

// After a DIMENSION's own groups: the XDATA overrides of the variables in which metadata differs
// from the record of its style, if the snapshots hold that record and metadata is not the
// default metadata (which takes its style's values).
void writeDxfDimStyleOverrides(std::ostream& out, const DxfDimStyleSnapshots* snapshots,
                               std::string_view styleName, const DimensionMetadata& metadata);

}  // namespace kv
