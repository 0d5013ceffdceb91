// LEADER: its line through the vertices and, when it has one, a closed filled arrowhead at the
// first vertex sized by the leader's dimension style.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dim_style_overrides.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/leader_pieces.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

constexpr std::int32_t kArrowSizeCode = 41;

// The vertices in world coordinates; a 20 before any 10 has no vertex to complete.
std::vector<Vec2> leaderVertices(const DxfRecordView& record, double scale) {
  std::vector<Vec2> vertices;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 10) vertices.push_back({dxfScaledValue(group, scale), 0.0});
    if (group.code == 20 && !vertices.empty()) vertices.back().y = dxfScaledValue(group, scale);
  }
  return vertices;
}

// DIMASZ times DIMSCALE of the leader's dimension style, with the overrides of its XDATA, as a
// dimension of that style takes them; where the drawing has no such style, of the defaults.
double arrowLength(const DxfEntityRun& run, const DxfRecordView& record) {
  static const ParsedDxf kNoDrawing;
  const ParsedDxf& drawing = run.drawing != nullptr ? *run.drawing : kNoDrawing;
  const std::vector<DxfGroup> overrides = readDxfDimStyleOverrides(record.groups);
  const std::string_view styleName = dxfGroupText(record, 3, "Standard");
  const std::optional<DimensionMetadata> style =
      dxfDimStyleWithOverrides(drawing, styleName, overrides);
  const double arrowSize =
      style ? style->arrowSize : dxfDefaultDimStyleWithOverrides(drawing, overrides).arrowSize;
  return requireFiniteDxf(arrowSize, kArrowSizeCode);
}

}  // namespace

void decodeDxfLeader(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  std::vector<Vec2> vertices = leaderVertices(record, run.unitScale);
  if (vertices.size() < 2) {
    refuseDxfEntity(result, "LEADER has fewer than two vertices");
    return;
  }
  const Vec2 tip = vertices[0];
  const Vec2 from = vertices[1];
  DxfCompositeGeometry composite;
  const bool smooth = dxfInteger(record, 72, 0, 0) == 1;
  composite.pieces.emplace_back(leaderPath(std::move(vertices), smooth, run.samplesExactCurves()));
  if (dxfInteger(record, 71, 1, 1) != 0) {
    if (std::optional<DxfAreaGeometry> arrow =
            closedFilledArrowhead(tip, from, arrowLength(run, record)))
      composite.pieces.emplace_back(std::move(*arrow));
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(composite);
}

}  // namespace kv::dxf_internal
