// Staged LEADER and MULTILEADER records drawn as the DXF import draws them: a leader's line
// through its vertices (with its hook line) and a closed filled arrowhead sized by its dimension
// style; a multileader's leader lines, arrowheads and landings, and its text as an MTEXT in the
// frame the record asks for.
#include "dwg/staging_reader/internal/staged_leaders.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "core/cad_source/spatial_source.h"
#include "core/text/cad_text.h"
#include "core/text/mtext_top_left.h"
#include "dwg/staging/dwg_staged_entity.h"
#include "dwg/staging/dwg_staged_records.h"
#include "dwg/staging_reader/internal/staged_dimension_styles.h"
#include "dwg/staging_reader/internal/staging_cursor.h"
#include "dwg/staging_reader/internal/staging_entity_reader.h"

namespace kv::staging_internal {
namespace {

// Flags of a LEADER record.
constexpr std::uint8_t kSplinePath = 1;
constexpr std::uint8_t kArrowhead = 2;
constexpr std::uint8_t kHookLine = 4;
constexpr std::uint8_t kHookAlong = 8;
// Flags of a MULTILEADER record.
constexpr std::uint8_t kDogleg = 1;
constexpr std::uint8_t kBlockContent = 2;
constexpr std::uint8_t kHasText = 4;
constexpr std::uint8_t kTextFrame = 8;  // from version 31 on, followed by the landing gap
constexpr std::uint32_t kFramedTextVersion = 31;

constexpr std::uint32_t kMaxLeaderPoints = 5000000;
constexpr std::size_t kMaxStyleName = 255;
// DIMASZ times DIMSCALE of the leader's dimension style, as a dimension of that style takes
// them.
double leaderArrowSize(const EntityContext& context, std::string_view styleName) {
  static const StagedDimensionStyles kNoStyles;
  const StagedDimensionStyles& styles =
      context.dimStyles != nullptr ? *context.dimStyles : kNoStyles;
  return styles.find(styleName).arrowSize;
}

std::vector<Vec2> readLeaderPoints(StagingCursor& c, std::uint64_t& total) {
  const std::uint32_t n = c.u32();
  total += n;
  if (n > kMaxLeaderPoints || total > kMaxLeaderPoints)
    fail("DWG staging leader has too many points");
  return c.points(n);
}

std::string readName(StagingCursor& c) {
  std::string name = c.str();
  if (name.size() > kMaxStyleName) fail("DWG staging leader style name is too long");
  return name;
}

void readLeader(StagingCursor& c, StagedLeaderRecord& r) {
  const std::uint8_t flags = c.u8();
  if (flags > (kSplinePath | kArrowhead | kHookLine | kHookAlong)) fail();
  r.spline = (flags & kSplinePath) != 0;
  r.arrowhead = (flags & kArrowhead) != 0;
  r.hook = (flags & kHookLine) != 0;
  r.hookAlong = (flags & kHookAlong) != 0;
  std::uint64_t total = 0;
  r.vertices = readLeaderPoints(c, total);
  if (r.vertices.size() < 2) fail("DWG staging LEADER has fewer than two vertices");
  r.direction = c.point();
  r.styleName = readName(c);
}

void readMultileader(StagingCursor& c, std::uint32_t version, StagedLeaderRecord& r) {
  r.multileader = true;
  r.scale = c.checkedF64();
  r.textHeight = c.checkedF64();
  r.arrowSize = c.checkedF64();
  r.leaderType = c.i32();
  const std::uint8_t flags = c.u8();
  const bool framed = version >= kFramedTextVersion;
  if (flags > (kDogleg | kBlockContent | kHasText | (framed ? kTextFrame : 0))) fail();
  r.dogleg = (flags & kDogleg) != 0;
  r.blockContent = (flags & kBlockContent) != 0;
  r.hasText = (flags & kHasText) != 0;
  r.textFrame = (flags & kTextFrame) != 0;
  if (framed) r.landingGap = std::fabs(c.checkedF64());
  if (r.hasText) {
    StagedMultileaderText& t = r.text;
    t.content = c.str();
    t.location = c.point();
    t.direction = c.point();
    t.rotation = c.checkedF64();
    t.width = c.checkedF64();
    t.spacingFactor = c.checkedF64();
    t.alignment = c.i32();
    t.styleName = readName(c);
  }
  const std::uint32_t leaders = c.u32();
  if (leaders > kMaxLeaderPoints) fail();
  // Each leader takes two points, a length, a flag and a line count.
  c.requireItems(leaders, 45);
  r.leaders.resize(leaders);
  std::uint64_t total = 0;
  for (MultileaderLeader& leader : r.leaders) {
    leader.lastPoint = c.point();
    leader.doglegDirection = c.point();
    leader.doglegLength = c.checkedF64();
    const std::uint8_t vertical = c.u8();
    if (vertical > 1) fail();
    leader.vertical = vertical == 1;
    const std::uint32_t lines = c.u32();
    total += lines;
    if (total > kMaxLeaderPoints) fail("DWG staging leader has too many points");
    c.requireItems(lines, 4);
    leader.lines.resize(lines);
    for (std::vector<Vec2>& line : leader.lines)
      line = readLeaderPoints(c, total);
  }
}

// A piece of what a leader draws as a plain staged entity with the record's common fields.
DwgStagedEntity stagedPiece(const DwgStagedEntity& common, const DxfCompositePiece& piece) {
  DwgStagedEntity e = common;
  if (const auto* path = std::get_if<DxfPathGeometry>(&piece)) {
    e.type = static_cast<std::uint8_t>(DwgStagedType::Polyline);
    e.closed = path->closed != 0;
    if (path->nurbs) {
      e.spline = *path->nurbs;
    } else {
      for (const DxfPathVertex& vertex : path->vertices) {
        e.vertices.push_back(vertex.point);
        e.bulges.push_back(vertex.bulge);
      }
    }
  } else if (const auto* area = std::get_if<DxfAreaGeometry>(&piece)) {
    // Filled the way a SOLID is.
    e.type = static_cast<std::uint8_t>(DwgStagedType::Solid);
    e.paths = area->loops;
    e.closed = true;
  }
  return e;
}

// The multileader's text as a staged MTEXT, placed by the point its alignment names; none when
// it has nothing to show, as in DXF.
std::optional<DwgStagedEntity> multileaderText(const DwgStagedEntity& common,
                                               const StagedLeaderRecord& r) {
  if (!r.hasText) return std::nullopt;
  const StagedMultileaderText& t = r.text;
  DwgStagedEntity e = common;
  e.type = static_cast<std::uint8_t>(DwgStagedType::MText);
  e.text = normalizeCadText(t.content);
  e.height = r.textHeight;
  if (e.text.empty() || !(e.height > 0.0)) return std::nullopt;
  e.firstPoint = t.location;
  // The direction vector wins over the angle, as for an MTEXT record.
  const Vec2 d = t.direction;
  e.rotation = d.x * d.x + d.y * d.y > 1e-24 ? std::atan2(d.y, d.x) : t.rotation;
  e.width = std::fabs(t.width * r.scale);
  if (!std::isfinite(e.width)) return std::nullopt;
  e.source = makeSpatialSource(nullptr, {{"Text.Height", 1, {e.height}},
                                         {"Text.LineSpacing", 1, {t.spacingFactor}},
                                         {"Text.Attachment", 1, {static_cast<double>(t.alignment)}},
                                         {"Text.Planar", 1, {1.0}}});
  placeStagedMText(e);
  return e;
}

// The frame around the multileader's staged text, which stands by its block's top-left corner.
DxfPathGeometry textFrame(const DwgStagedEntity& text, const StagedLeaderRecord& r) {
  const MTextAnchor block{.position = text.firstPoint,
                          .height = text.height,
                          .rotation = text.rotation,
                          .boxWidth = text.width,
                          .spacingFactor = r.text.spacingFactor,
                          .text = text.text};
  return multileaderTextFrame(block, r.landingGap, r.leaders,
                              r.leaderType == kSplineMultileaderLines, r.dogleg);
}

// A LEADER's vertices with its hook line, which runs from the last vertex as long as the
// arrowhead, against the annotation's direction unless the leader says along it.
std::vector<Vec2> leaderVertices(const StagedLeaderRecord& r, double arrowSize) {
  std::vector<Vec2> vertices = r.vertices;
  const double length = std::hypot(r.direction.x, r.direction.y);
  if (!r.hook || r.spline || !(length > 1e-12) || !(arrowSize > 0.0)) return vertices;
  const Vec2 step = r.direction * ((r.hookAlong ? arrowSize : -arrowSize) / length);
  vertices.insert(vertices.end() - 1, vertices.back() + step);
  return vertices;
}

}  // namespace

void readLeaderRecord(StagingCursor& c, std::uint32_t version, std::uint8_t type,
                      StagedLeaderRecord& record) {
  if (type == kStagedLeader) {
    readLeader(c, record);
  } else {
    readMultileader(c, version, record);
  }
}

std::string drawLeaderRecord(const StagedLeaderRecord& r, const EntityContext& context,
                             DwgStagedEntity& entity, std::vector<DwgStagedEntity>& more) {
  DxfCompositeGeometry composite;
  std::optional<DwgStagedEntity> text;
  try {
    if (!r.multileader) {
      const double arrowSize = leaderArrowSize(context, r.styleName);
      std::vector<Vec2> vertices = leaderVertices(r, arrowSize);
      const Vec2 tip = vertices[0];
      const Vec2 from = vertices[1];
      composite.pieces.emplace_back(leaderPath(std::move(vertices), r.spline, false));
      if (r.arrowhead) {
        if (std::optional<DxfAreaGeometry> arrow = closedFilledArrowhead(tip, from, arrowSize))
          composite.pieces.emplace_back(std::move(*arrow));
      }
    } else {
      text = multileaderText(entity, r);
      if (text && r.textFrame) composite.pieces.emplace_back(textFrame(*text, r));
      if (r.leaderType != kInvisibleMultileaderLines) {
        for (const MultileaderLeader& leader : r.leaders)
          addMultileaderLeaderPieces(leader, r.leaderType == kSplineMultileaderLines, r.dogleg,
                                     r.arrowSize, false, composite);
      }
    }
  } catch (const std::exception& error) {
    return error.what();
  }
  if (composite.pieces.empty() && !text) return std::string(multileaderRefusal(r.blockContent));
  std::vector<DwgStagedEntity> drawn;
  if (text) drawn.push_back(std::move(*text));
  for (const DxfCompositePiece& piece : composite.pieces)
    drawn.push_back(stagedPiece(entity, piece));
  entity = std::move(drawn.front());
  for (std::size_t i = 1; i < drawn.size(); ++i)
    more.push_back(std::move(drawn[i]));
  return {};
}

}  // namespace kv::staging_internal
