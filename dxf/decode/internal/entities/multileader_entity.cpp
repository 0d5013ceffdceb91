// MULTILEADER (also named MLEADER): what its context data shows. Each leader line runs from its
// arrowhead through its vertices to its leader's last point, the leader's landing goes on from
// there, and the text content is an MTEXT of its own.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/leader_pieces.h"
#include "dxf/decode/internal/entities/mtext_reading.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/dxf_group_values.h"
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

constexpr std::int32_t kInvisibleLeaders = 0;
constexpr std::int32_t kSplineLeaders = 2;
constexpr double kDefaultCharHeight = 4.0;  // drawing units

struct MultileaderLeader {
  Vec2 lastPoint;
  Vec2 doglegDirection{1.0, 0.0};
  double doglegLength = 0.0;
  bool vertical = false;  // attached above or below the content: no landing
  std::vector<std::vector<Vec2>> lines;
};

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

struct Multileader {
  double scale = 1.0;
  double textHeight = kDefaultCharHeight;
  double arrowSize = 0.0;
  std::optional<MultileaderText> text;
  bool blockContent = false;  // not drawn
  std::vector<MultileaderLeader> leaders;
  // Of the record's own groups, after the context.
  std::int32_t leaderType = 1;
  bool dogleg = true;
};

// Groups 10 and 20 in turn: a 20 before any 10 has no point to complete.
void readPoint(std::vector<Vec2>& points, const DxfGroup& group, double scale) {
  if (group.code == 10) points.push_back({dxfScaledValue(group, scale), 0.0});
  if (group.code == 20 && !points.empty()) points.back().y = dxfScaledValue(group, scale);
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
    case 290:
      if (dxfValue(group) == 1.0) leader.text.emplace();
      break;
    case 296:
      leader.blockContent = dxfValue(group) == 1.0;
      break;
    default:
      break;
  }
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

void addLeaderPieces(const DxfEntityRun& run, const Multileader& multileader,
                     const MultileaderLeader& leader, DxfCompositeGeometry& composite) {
  const bool smooth = multileader.leaderType == kSplineLeaders;
  const double arrowSize = multileader.arrowSize * run.unitScale;
  for (const std::vector<Vec2>& line : leader.lines) {
    if (line.empty()) continue;
    std::vector<Vec2> vertices = line;
    vertices.push_back(leader.lastPoint);
    const Vec2 tip = vertices[0];
    const Vec2 from = vertices[1];
    composite.pieces.emplace_back(
        leaderPath(std::move(vertices), smooth, run.samplesExactCurves()));
    if (std::optional<DxfAreaGeometry> arrow = closedFilledArrowhead(tip, from, arrowSize))
      composite.pieces.emplace_back(std::move(*arrow));
  }
  const double length = std::hypot(leader.doglegDirection.x, leader.doglegDirection.y);
  // A curved leader ends at its last point, as does one attached above or below the content.
  if (!multileader.dogleg || smooth || leader.vertical || !(leader.doglegLength > 0.0)) return;
  const Vec2 direction = length > 1e-12 ? leader.doglegDirection * (1.0 / length) : Vec2{1.0, 0.0};
  const Vec2 end = requireFiniteDxf(leader.lastPoint + direction * leader.doglegLength, 40);
  composite.pieces.emplace_back(leaderPath({leader.lastPoint, end}, false, false));
}

}  // namespace

void decodeDxfMultileader(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const Multileader multileader = readMultileader(run.record(), run.unitScale);
  DxfCompositeGeometry composite;
  if (std::optional<DxfTextGeometry> text = contentText(run, multileader))
    composite.pieces.emplace_back(std::move(*text));
  if (multileader.leaderType != kInvisibleLeaders) {
    for (const MultileaderLeader& leader : multileader.leaders)
      addLeaderPieces(run, multileader, leader, composite);
  }
  if (composite.pieces.empty()) {
    refuseDxfEntity(result, multileader.blockContent
                                ? "MULTILEADER block content without leader lines is not drawn"
                                : "MULTILEADER shows no leader line and no text");
    return;
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(composite);
}

}  // namespace kv::dxf_internal
