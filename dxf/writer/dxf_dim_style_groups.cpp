// A dimension's style values as DIMSTYLE groups: the DIMSTYLE records the export derives from
// its dimensions, and the overrides a dimension that differs from its record carries itself.
#include "dxf/writer/dxf_dim_style_groups.h"

#include <cstddef>
#include <string>

#include "core/blocks/block_records.h"
#include "core/dimension/dimension_arrows.h"
#include "core/text/ascii_upper.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_style_fonts.h"

namespace kv {
namespace {

using Kind = DxfDimStyleValueKind;

// Groups of the nine style numbers, in the order the metadata keeps them.
constexpr int kStyleOptionCodes[] = {77, 73, 74, 280, 279, 289, 78, 71, 72};
static_assert(std::size(kStyleOptionCodes) ==
              std::tuple_size_v<decltype(DimensionMetadata::sourceOptions)>);

// Suppression groups, by the bit of the metadata's flags: dimension lines, then extension lines.
constexpr int kSuppressCodes[] = {281, 282, 75, 76};

DxfDimStyleGroup integer(int code, std::int64_t value, bool isSet) {
  return {code, Kind::kInteger, std::to_string(value), isSet};
}

// A length in the style's own units; 0, not set, leaves the size to the reader's default.
DxfDimStyleGroup length(int code, double value, double scale) {
  return {code, Kind::kReal, dxfRealText(value > 0.0 ? value / scale : 0.0), value > 0.0};
}

// The XDATA group that carries a value of the kind.
int xdataCode(Kind kind) {
  switch (kind) {
    case Kind::kReal:
      return 1040;
    case Kind::kInteger:
      return 1070;
    case Kind::kText:
      return 1000;
    case Kind::kHandle:
      return 1005;
  }
  return 1000;
}

// The handle a style names the closed filled arrowhead by: none.
constexpr std::string_view kClosedFilledHandle = "0";

}  // namespace

DxfArrowBlockHandles dxfArrowBlockHandles(std::span<const BlockDefinition> definitions,
                                          const DxfHandleContext* context) {
  DxfArrowBlockHandles arrows;
  for (const BlockDefinition& definition : definitions) {
    arrows.try_emplace(asciiUpperCopy(definition.name),
                       context ? context->definitionHandle(definition.id) : std::string());
  }
  arrows.insert_or_assign(asciiUpperCopy(kClosedFilledArrowBlock),
                          std::string(kClosedFilledHandle));
  return arrows;
}

bool dxfCarriesArrowBlock(const DxfArrowBlockHandles& arrows, std::string_view blockName) {
  return !blockName.empty() && arrows.contains(asciiUpperCopy(blockName));
}

std::vector<DxfDimStyleGroup> dxfDimStyleGroups(
    const DimensionMetadata& style, const std::map<std::string, std::string>& textStyleHandles,
    const DxfArrowBlockHandles& arrowBlocks) {
  const double scale = style.dimScale > 0.0 ? style.dimScale : 1.0;
  std::vector<DxfDimStyleGroup> groups;
  groups.push_back({40, Kind::kReal, dxfRealText(style.dimScale), true});
  for (std::size_t i = 0; i < style.sourceOptions.size(); ++i)
    groups.push_back(
        integer(kStyleOptionCodes[i], style.sourceOptions[i], style.sourceOptions[i] >= 0));
  groups.push_back(integer(271, style.precision, style.precision >= 0));
  groups.push_back({144, Kind::kReal, dxfRealText(style.linearScale), style.linearScale != 1.0});
  groups.push_back(length(140, style.textHeight, scale));
  groups.push_back(length(41, style.arrowSize, scale));
  groups.push_back({3, Kind::kText, style.textPrefix + "<>" + style.textSuffix,
                    !style.textPrefix.empty() || !style.textSuffix.empty()});
  groups.push_back(length(147, style.textGap, scale));
  groups.push_back(length(42, style.extensionOffset, scale));
  groups.push_back(length(44, style.extensionOverrun, scale));
  groups.push_back(length(46, style.dimLineExtension, scale));
  groups.push_back(integer(176, style.dimLineColor, style.dimLineColor >= 0));
  groups.push_back(integer(177, style.extLineColor, style.extLineColor >= 0));
  groups.push_back(integer(178, style.textColor, style.textColor >= 0));
  for (int bit = 0; bit < 4; ++bit) {
    const bool suppressed = (style.suppressFlags & (1 << bit)) != 0;
    groups.push_back(integer(kSuppressCodes[bit], suppressed ? 1 : 0, suppressed));
  }
  const auto found =
      style.sourceFont.empty()
          ? textStyleHandles.end()
          : textStyleHandles.find(dxfStyleNameForFont(dxfStyleFontFile(style.sourceFont)));
  // Handle 0 names no STYLE record: the reader then keeps no text style.
  if (found == textStyleHandles.end())
    groups.push_back({340, Kind::kHandle, "0", false});
  else
    groups.push_back({340, Kind::kHandle, found->second, true});
  const auto arrow = style.arrowBlockName.empty()
                         ? arrowBlocks.end()
                         : arrowBlocks.find(asciiUpperCopy(style.arrowBlockName));
  if (arrow == arrowBlocks.end() || arrow->second.empty() || arrow->second == kClosedFilledHandle)
    groups.push_back({342, Kind::kHandle, std::string(kClosedFilledHandle), false});
  else
    groups.push_back({342, Kind::kHandle, arrow->second, true});
  return groups;
}

void writeDxfDimStyleOverrides(std::ostream& out, const DxfDimStyleSnapshots* snapshots,
                               std::string_view styleName, const DimensionMetadata& metadata) {
  if (snapshots == nullptr) return;
  DimensionMetadata unrotated = metadata;  // the text rotation is the DIMENSION's own group 53
  unrotated.hasTextRotation = 0;
  unrotated.textRotation = 0.0;
  if (unrotated == DimensionMetadata{}) return;
  const auto style = snapshots->styles.find(std::string(styleName));
  if (style == snapshots->styles.end()) return;
  const std::vector<DxfDimStyleGroup> own =
      dxfDimStyleGroups(metadata, snapshots->textStyleHandles, snapshots->arrowBlocks);
  const std::vector<DxfDimStyleGroup> held =
      dxfDimStyleGroups(style->second, snapshots->textStyleHandles, snapshots->arrowBlocks);
  bool opened = false;
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (own[i].value == held[i].value) continue;
    if (!opened) {
      writeDxfGroup(out, 1001, "ACAD");
      writeDxfGroup(out, 1000, "DSTYLE");
      writeDxfGroup(out, 1002, "{");
      opened = true;
    }
    writeDxfInt(out, 1070, own[i].code);
    writeDxfGroup(out, xdataCode(own[i].kind), own[i].value);
  }
  if (opened) writeDxfGroup(out, 1002, "}");
}

}  // namespace kv
