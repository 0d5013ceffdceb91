// LEADER: its line through the vertices and, when it has one, a closed filled arrowhead at the
// first vertex sized by the leader's dimension style.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/dxf_group_values.h"
#include "dxf/decode/internal/entities/leader_pieces.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

constexpr std::int32_t kDimScaleCode = 40;
constexpr std::int32_t kArrowSizeCode = 41;
// DIMASZ in drawing units where no DIMSTYLE record gives it: imperial and metric drawings.
constexpr double kImperialArrowSize = 0.18;
constexpr double kMetricArrowSize = 2.5;

// The vertices in world coordinates; a 20 before any 10 has no vertex to complete.
std::vector<Vec2> leaderVertices(const DxfRecordView& record, double scale) {
  std::vector<Vec2> vertices;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 10) vertices.push_back({dxfScaledValue(group, scale), 0.0});
    if (group.code == 20 && !vertices.empty()) vertices.back().y = dxfScaledValue(group, scale);
  }
  return vertices;
}

// The DIMSTYLE values the record overrides: XDATA "ACAD" holds "DSTYLE" followed by a list in
// braces of pairs, a 1070 naming the variable's group code and the value after it.
std::optional<double> styleOverride(const DxfRecordView& record, std::int32_t variable) {
  enum class State { kOutside, kAcad, kStyle, kList } state = State::kOutside;
  std::optional<std::int32_t> pending;
  std::optional<double> found;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 1001) {
      state = asciiUpperCopy(group.value) == "ACAD" ? State::kAcad : State::kOutside;
      continue;
    }
    switch (state) {
      case State::kOutside:
        break;
      case State::kAcad:
        if (group.code == 1000 && asciiUpperCopy(group.value) == "DSTYLE") state = State::kStyle;
        break;
      case State::kStyle:
        state = group.code == 1002 && group.value == "{" ? State::kList : State::kAcad;
        break;
      case State::kList:
        if (group.code == 1002) {
          state = State::kAcad;
        } else if (pending) {
          if (*pending == variable) found = dxfValue(group);
          pending.reset();
        } else if (group.code == 1070) {
          pending = static_cast<std::int32_t>(dxfValue(group, -1.0));
        }
        break;
    }
  }
  return found;
}

// DIMASZ times DIMSCALE of the leader's dimension style, its overrides winning; a DIMSCALE that
// is not positive scales nothing.
double arrowLength(const DxfEntityRun& run, const DxfRecordView& record) {
  const std::string styleName = asciiUpperCopy(dxfGroupText(record, 3, "Standard"));
  const ParsedDxf* drawing = run.drawing;
  double arrowSize =
      (drawing != nullptr && drawing->metric ? kMetricArrowSize : kImperialArrowSize) *
      run.unitScale;
  double dimScale = 1.0;
  if (drawing != nullptr) {
    if (const auto style = drawing->dimStyles.find(styleName); style != drawing->dimStyles.end()) {
      // The style keeps its arrow size multiplied by its own scale.
      const auto scale = drawing->dimScales.find(styleName);
      dimScale = scale == drawing->dimScales.end() ? 1.0 : scale->second;
      arrowSize = style->second.arrowSize / dimScale;
    }
  }
  if (const std::optional<double> size = styleOverride(record, kArrowSizeCode))
    arrowSize = *size * run.unitScale;
  if (const std::optional<double> scale = styleOverride(record, kDimScaleCode))
    dimScale = *scale > 0.0 ? *scale : 1.0;
  return requireFiniteDxf(arrowSize * dimScale, kArrowSizeCode);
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
