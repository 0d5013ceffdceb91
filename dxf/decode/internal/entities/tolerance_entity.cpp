// TOLERANCE: a feature control frame drawn as its boxes and their texts. Each line of the text
// ("^J" between lines) is a row of boxes below the one before, and "%%v" separates the boxes of a
// row. The boxes are as tall as the dimension style's text height and twice its DIMGAP, and as
// wide as their text's estimated width and twice the gap; the frame's left edge stands at the
// insertion point, halfway up its first row.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/ascii_upper.h"
#include "core/text/cad_text.h"
#include "core/text/text_block_lines.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dim_style_overrides.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/parsed_dxf.h"

namespace kv::dxf_internal {
namespace {

constexpr std::string_view kBoxSeparator = "%%v";
constexpr std::uint8_t kFrameKind = 2;
// A frame this many rows or boxes deep is no feature control frame; real ones have two rows of
// a few boxes.
constexpr std::size_t kMaxToleranceBoxes = 256;

// The boxes of each row, their texts in plain characters; empty boxes are not drawn.
std::vector<std::vector<std::string>> frameRows(std::string_view raw) {
  const std::string text = decodeDxfCaretPairs(raw);
  std::vector<std::vector<std::string>> rows;
  std::size_t lineStart = 0;
  while (lineStart <= text.size()) {
    const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t boxStart = 0;
    while (boxStart <= line.size()) {
      const std::size_t boxEnd = std::min(line.find(kBoxSeparator, boxStart), line.size());
      std::string box = stripMTextFormatting(line.substr(boxStart, boxEnd - boxStart));
      if (!box.empty()) row.push_back(std::move(box));
      boxStart = boxEnd + kBoxSeparator.size();
    }
    if (row.empty()) rows.pop_back();
    lineStart = lineEnd + 1;
  }
  return rows;
}

// DIMTXT and DIMGAP of the frame's dimension style with the overrides of its XDATA, as a
// dimension of that style takes them; where the drawing has no such style, of the defaults.
DimensionMetadata frameStyle(const DxfEntityRun& run, const DxfRecordView& record) {
  static const ParsedDxf kNoDrawing;
  const ParsedDxf& drawing = run.drawing != nullptr ? *run.drawing : kNoDrawing;
  const std::vector<DxfGroup> overrides = readDxfDimStyleOverrides(record.groups);
  const std::optional<DimensionMetadata> style =
      dxfDimStyleWithOverrides(drawing, dxfGroupText(record, 3, "Standard"), overrides);
  return style ? *style : dxfDefaultDimStyleWithOverrides(drawing, overrides);
}

DxfPathGeometry framePath(std::vector<Vec2> points, bool closed) {
  DxfPathGeometry path;
  path.points = std::move(points);
  path.closed = closed ? 1 : 0;
  path.kind = kFrameKind;
  return path;
}

}  // namespace

void decodeDxfTolerance(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const std::vector<std::vector<std::string>> rows = frameRows(dxfGroupText(record, 1));
  std::size_t boxes = 0;
  for (const std::vector<std::string>& row : rows)
    boxes += row.size();
  if (boxes == 0) {
    refuseDxfEntity(result, "TOLERANCE has no text to frame");
    return;
  }
  if (boxes > kMaxToleranceBoxes) {
    refuseDxfEntity(result, "TOLERANCE of " + std::to_string(boxes) + " boxes (limit " +
                                std::to_string(kMaxToleranceBoxes) + ")");
    return;
  }
  const DimensionMetadata style = frameStyle(run, record);
  const double height = requireFiniteDxf(style.textHeight, 140);
  const double gap = requireFiniteDxf(style.textGap, 147);
  if (!(height > 0.0)) {
    refuseDxfEntity(result, "TOLERANCE dimension style has no text height");
    return;
  }
  // The frame's axes: group 11 along its rows, the extrusion's normal turning it to the next.
  const Vec2 insertion = readDxfPoint(record, 10, 20, run.unitScale);
  const Vec2 along = hasDxfGroup(record, 11) ? readDxfPoint(record, 11, 21, 1.0) : Vec2{1, 0};
  const double length = std::hypot(along.x, along.y);
  if (!(length > 1e-12)) {
    refuseDxfEntity(result, "TOLERANCE direction is not in the drawing plane");
    return;
  }
  const Vec2 x = along * (1.0 / length);
  const Vec2 up = dxfNumber(record, 230, 1.0) < 0.0 ? Vec2{x.y, -x.x} : Vec2{-x.y, x.x};
  const auto at = [&](double u, double v) {
    return requireFiniteDxf(insertion + x * u + up * v, 10);
  };

  DxfCompositeGeometry frame;
  const double rowHeight = height + 2.0 * gap;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double top = rowHeight * (0.5 - static_cast<double>(r));
    const double bottom = top - rowHeight;
    double left = 0.0;
    std::vector<double> dividers;
    for (const std::string& box : rows[r]) {
      DxfTextGeometry text;
      text.text = box;
      text.height = height;
      text.rotation = std::atan2(x.y, x.x);
      text.position = at(left + gap, bottom + gap);
      text.style = asciiUpperCopy(style.textStyleName);
      frame.pieces.emplace_back(std::move(text));
      left += estimatedTextWidth(box, height) + 2.0 * gap;
      dividers.push_back(left);
    }
    dividers.pop_back();
    frame.pieces.emplace_back(
        framePath({at(0, bottom), at(left, bottom), at(left, top), at(0, top)}, true));
    for (const double divider : dividers)
      frame.pieces.emplace_back(framePath({at(divider, bottom), at(divider, top)}, false));
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(frame);
  result.message =
      "kept as the lines and texts of its frame (box widths estimated, GDT symbols as their "
      "letters), not as an editable tolerance";
}

}  // namespace kv::dxf_internal
