// MULTILEADER (also named MLEADER): what its context data shows. Each leader line runs from its
// arrowhead through its vertices to its leader's last point, the leader's landing goes on from
// there, the text content is an MTEXT of its own (framed where the record says so) and the block
// content an instance of its block.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/ascii_upper.h"
#include "core/text/mtext_top_left.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/mtext_reading.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/leader_pieces.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

// Where a group stands: the record's own groups, its context data, a leader of the context or a
// line of that leader. Each section opens and closes with a group of its own.
enum class Section : std::uint8_t { kRecord, kContext, kLeader, kLine };

constexpr std::int32_t kContextOpen = 300;
constexpr std::int32_t kContextClose = 301;
constexpr std::int32_t kLeaderOpen = 302;
constexpr std::int32_t kLeaderClose = 303;
constexpr std::int32_t kLineOpen = 304;  // also the text content, at the context's level
constexpr std::int32_t kLineClose = 305;

constexpr double kDefaultCharHeight = 4.0;  // drawing units

struct MultileaderText {
  std::string content;
  Vec2 location;          // millimetres, by the alignment's point of the top line
  Vec2 direction;         // of the baseline; none given, the rotation holds
  double rotation = 0.0;  // radians
  double width = 0.0;     // drawing units, before the context's scale
  double spacingFactor = 1.0;
  std::int32_t alignment = 1;
  std::string styleHandle;
};

// The block content's placement, as the context gives it; the block is named by the handle of
// its BLOCK_RECORD.
struct MultileaderBlock {
  std::string recordHandle;
  Vec2 position;  // millimetres
  Vec2 scale{1.0, 1.0};
  double rotation = 0.0;  // radians
  // The values the record gives the block's attributes, by the handle of their ATTDEF.
  std::vector<std::pair<std::string, std::string>> attributeValues;
};

struct Multileader {
  double scale = 1.0;
  double textHeight = kDefaultCharHeight;
  double arrowSize = 0.0;
  double landingGap = 0.0;  // drawing units: between the text and its landing or frame
  std::optional<MultileaderText> text;
  std::optional<MultileaderBlock> block;
  std::vector<MultileaderLeader> leaders;
  // Of the record's own groups, after the context.
  std::int32_t leaderType = 1;
  bool dogleg = true;
  bool textFrame = false;
};

// Groups 10 and 20 in turn: a 20 before any 10 has no point to complete.
void readPoint(std::vector<Vec2>& points, const DxfGroup& group, double scale) {
  if (group.code == 10) points.push_back({dxfScaledValue(group, scale), 0.0});
  if (group.code == 20 && !points.empty()) points.back().y = dxfScaledValue(group, scale);
}

// The block content's groups follow its 296 in the context; the text content's come before it
// and use none of these codes.
void readBlockGroup(MultileaderBlock& block, const DxfGroup& group, double scale) {
  switch (group.code) {
    case 341:
      block.recordHandle = std::string(group.value.view());
      break;
    case 15:
      block.position.x = dxfScaledValue(group, scale);
      break;
    case 25:
      block.position.y = dxfScaledValue(group, scale);
      break;
    case 16:
      block.scale.x = dxfValue(group, 1.0);
      break;
    case 26:
      block.scale.y = dxfValue(group, 1.0);
      break;
    case 46:
      block.rotation = dxfValue(group);
      break;
    default:
      break;
  }
}

void readContextGroup(Multileader& leader, const DxfGroup& group, double scale) {
  MultileaderText* text = leader.text ? &*leader.text : nullptr;
  switch (group.code) {
    case 40:
      leader.scale = dxfValue(group, 1.0);
      break;
    case 41:
      leader.textHeight = dxfValue(group, kDefaultCharHeight);
      break;
    case 140:
      leader.arrowSize = dxfValue(group);
      break;
    case 145:
      leader.landingGap = dxfValue(group);
      break;
    case 290:
      if (dxfValue(group) == 1.0) leader.text.emplace();
      break;
    case 296:
      if (dxfValue(group) == 1.0) leader.block.emplace();
      break;
    default:
      break;
  }
  if (leader.block) readBlockGroup(*leader.block, group, scale);
  if (text == nullptr) return;
  switch (group.code) {
    case kLineOpen:
      text->content = std::string(group.value.view());
      break;
    case 12:
      text->location.x = dxfScaledValue(group, scale);
      break;
    case 22:
      text->location.y = dxfScaledValue(group, scale);
      break;
    case 13:
      text->direction.x = dxfValue(group);
      break;
    case 23:
      text->direction.y = dxfValue(group);
      break;
    case 42:
      text->rotation = dxfValue(group);
      break;
    case 43:
      text->width = dxfValue(group);
      break;
    case 45:
      text->spacingFactor = dxfValue(group, 1.0);
      break;
    case 171:
      text->alignment = parseIntOr(group.value, 1);
      break;
    case 340:
      text->styleHandle = std::string(group.value.view());
      break;
    default:
      break;
  }
}

void readLeaderGroup(MultileaderLeader& leader, const DxfGroup& group, double scale) {
  switch (group.code) {
    case 10:
      leader.lastPoint.x = dxfScaledValue(group, scale);
      break;
    case 20:
      leader.lastPoint.y = dxfScaledValue(group, scale);
      break;
    case 11:
      leader.doglegDirection.x = dxfValue(group);
      break;
    case 21:
      leader.doglegDirection.y = dxfValue(group);
      break;
    case 40:
      leader.doglegLength = dxfScaledValue(group, scale);
      break;
    case 271:
      leader.vertical = dxfValue(group) != 0.0;
      break;
    default:
      break;
  }
}

Multileader readMultileader(const DxfRecordView& record, double scale) {
  Multileader leader;
  Section section = Section::kRecord;
  bool afterContext = false;
  bool doglegRead = false;
  bool frameRead = false;
  for (const DxfGroup& group : record.groups) {
    switch (section) {
      case Section::kRecord:
        if (group.code == kContextOpen) {
          section = Section::kContext;
        } else if (afterContext && group.code == 170) {
          leader.leaderType = parseIntOr(group.value, 1);
        } else if (afterContext && group.code == 291 && !doglegRead) {
          leader.dogleg = dxfValue(group, 1.0) != 0.0;
          doglegRead = true;
        } else if (afterContext && group.code == 292 && !frameRead) {
          // The record's own value holds even where its override flag (group 90) is clear, as
          // the programs that write multileaders draw them.
          leader.textFrame = dxfValue(group) != 0.0;
          frameRead = true;
        } else if (afterContext && group.code == 344 && leader.block) {
          leader.block->recordHandle = std::string(group.value.view());
        } else if (afterContext && group.code == 330 && leader.block) {
          leader.block->attributeValues.emplace_back(std::string(group.value.view()), "");
        } else if (afterContext && group.code == 302 && leader.block &&
                   !leader.block->attributeValues.empty()) {
          leader.block->attributeValues.back().second = std::string(group.value.view());
        }
        break;
      case Section::kContext:
        if (group.code == kContextClose) {
          section = Section::kRecord;
          afterContext = true;
        } else if (group.code == kLeaderOpen) {
          section = Section::kLeader;
          leader.leaders.emplace_back();
        } else {
          readContextGroup(leader, group, scale);
        }
        break;
      case Section::kLeader:
        if (group.code == kLeaderClose) {
          section = Section::kContext;
        } else if (group.code == kLineOpen) {
          section = Section::kLine;
          leader.leaders.back().lines.emplace_back();
        } else {
          readLeaderGroup(leader.leaders.back(), group, scale);
        }
        break;
      case Section::kLine:
        if (group.code == kLineClose)
          section = Section::kLeader;
        else
          readPoint(leader.leaders.back().lines.back(), group, scale);
        break;
    }
  }
  return leader;
}

std::string textStyleName(const ParsedDxf* drawing, const std::string& handle) {
  if (drawing != nullptr) {
    const auto found = drawing->stylesByHandle.find(asciiUpperCopy(handle));
    if (found != drawing->stylesByHandle.end()) return asciiUpperCopy(found->second.name);
  }
  return "STANDARD";
}

// The name of the block whose BLOCK_RECORD has the handle; none without a drawing to look in.
std::optional<std::string> blockName(const ParsedDxf* drawing, const std::string& handle) {
  if (drawing == nullptr) return std::nullopt;
  const auto found = drawing->blockRecords.find(asciiUpperCopy(handle));
  if (found == drawing->blockRecords.end() || found->second.blockKey.empty()) return std::nullopt;
  return found->second.blockKey;
}

// The block's attributes as the record fills them in. Each stands where its definition places
// it: a value without a height of its own leaves the definition's placement as it is.
std::vector<DxfInsertAttribute> blockAttributes(const ParsedDxf& drawing,
                                                const MultileaderBlock& content) {
  std::vector<DxfInsertAttribute> attributes;
  for (const auto& [handle, value] : content.attributeValues) {
    const auto tag = drawing.attributeTagsByHandle.find(asciiUpperCopy(handle));
    if (tag == drawing.attributeTagsByHandle.end()) continue;
    DxfInsertAttribute attribute;
    attribute.text.attributeTag = tag->second;
    attribute.text.text = dxfMTextContent(value);
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

std::optional<DxfTextGeometry> contentText(const DxfEntityRun& run, const Multileader& leader) {
  if (!leader.text) return std::nullopt;
  const MultileaderText& source = *leader.text;
  DxfTextGeometry text;
  text.text = dxfMTextContent(source.content);
  text.height = requireFiniteDxf(leader.textHeight * run.unitScale, 41);
  if (text.text.empty() || !(text.height > 0.0)) return std::nullopt;
  text.position = source.location;
  // The direction vector wins over the angle, as for an MTEXT record.
  const Vec2 d = source.direction;
  text.rotation = d.x * d.x + d.y * d.y > 1e-24 ? std::atan2(d.y, d.x) : source.rotation;
  text.width = requireFiniteDxf(std::fabs(source.width * leader.scale) * run.unitScale, 43);
  text.style = textStyleName(run.drawing, source.styleHandle);
  // Groups 171 1 to 3 place the text by the left, centre or right of its top line.
  placeDxfMText(text, source.alignment, source.spacingFactor);
  return text;
}

// The frame around the text, its landing gap away from the text; placed after the text, which
// stands by its block's top-left corner.
DxfPathGeometry textFrame(const DxfEntityRun& run, const Multileader& leader,
                          const DxfTextGeometry& text) {
  const MTextAnchor block{.position = text.position,
                          .height = text.height,
                          .rotation = text.rotation,
                          .boxWidth = text.width,
                          .spacingFactor = leader.text->spacingFactor,
                          .text = text.text};
  const double gap = requireFiniteDxf(std::fabs(leader.landingGap) * run.unitScale, 145);
  return multileaderTextFrame(block, gap, leader.leaders,
                              leader.leaderType == kSplineMultileaderLines, leader.dogleg);
}

}  // namespace

void decodeDxfMultileader(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const Multileader multileader = readMultileader(run.record(), run.unitScale);
  DxfCompositeGeometry composite;
  if (std::optional<DxfTextGeometry> text = contentText(run, multileader)) {
    if (multileader.textFrame) composite.pieces.emplace_back(textFrame(run, multileader, *text));
    composite.pieces.emplace_back(std::move(*text));
  }
  if (multileader.leaderType != kInvisibleMultileaderLines) {
    for (const MultileaderLeader& leader : multileader.leaders)
      addMultileaderLeaderPieces(leader, multileader.leaderType == kSplineMultileaderLines,
                                 multileader.dogleg, multileader.arrowSize * run.unitScale,
                                 run.samplesExactCurves(), composite);
  }
  std::string missingBlock;
  if (multileader.block) {
    if (std::optional<std::string> name = blockName(run.drawing, multileader.block->recordHandle)) {
      DxfInsertGeometry& placed = emplaceDxfGeometry<DxfInsertGeometry>(result);
      result.status = DecodedDxfStatus::kInsert;
      placed.blockName = std::move(*name);
      placed.position = multileader.block->position;
      placed.xScale = multileader.block->scale.x;
      placed.yScale = multileader.block->scale.y;
      placed.rotation = multileader.block->rotation;
      placed.attributes = blockAttributes(*run.drawing, *multileader.block);
      placed.pieces = std::move(composite.pieces);
      return;
    }
    missingBlock = "MULTILEADER block content names block record " +
                   multileader.block->recordHandle + ", which the drawing does not define";
  }
  if (composite.pieces.empty()) {
    refuseDxfEntity(result,
                    multileader.block ? missingBlock : std::string(multileaderRefusal(false)));
    return;
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(composite);
  // Drawn without its block, and saying so.
  result.message = std::move(missingBlock);
}

}  // namespace kv::dxf_internal
