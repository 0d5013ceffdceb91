// TEXT, MTEXT, ATTRIB and ATTDEF: normalised content, world placement, height and rotation.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/text/ascii_upper.h"
#include "core/text/cad_text.h"
#include "core/text/text_block_lines.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/dxf_group_values.h"
#include "dxf/dxf_geometry.h"

namespace kv::dxf_internal {
namespace {

constexpr double kDefaultTextHeight = 250.0;
// An MTEXT's lines follow each other 5/3 of the text height apart at a spacing factor of 1; the
// factor is bounded to the range drawings accept.
constexpr double kMTextLinePitch = 5.0 / 3.0;
constexpr double kMinLineSpacing = 0.25;
constexpr double kMaxLineSpacing = 4.0;

// MTEXT continues its text in groups 3 before the final group 1; the group 3 of an ATTDEF is
// its prompt.
std::string textContent(const DxfRecordView& record, bool isMText) {
  std::string raw;
  if (isMText) {
    for (const DxfGroup& group : record.groups)
      if (group.code == 3) raw += group.value;
  }
  raw += dxfGroupText(record, 1);
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'P') {
      text += '\n';
      ++i;
    } else {
      text += raw[i];
    }
  }
  return normalizeCadText(text);
}

// The program keeps an MTEXT by the top-left corner of its block, where it hangs from and where
// it is written back. Another attachment point (group 71: rows top, middle, bottom of columns
// left, centre, right) moves to that corner by the block's extent: across, the box width, else
// the estimated width of its longest line; down, one text height for the first line and the
// file's line pitch, 5/3 of the height times the spacing factor (group 44), for each further one.
// Wrapping in the box is not known here, so a wrapped block counts its paragraphs.
Vec2 mtextTopLeft(const DxfRecordView& record, const DxfTextGeometry& text) {
  const std::int32_t attachment = dxfInteger(record, 71, 1, 1);
  if (attachment < 2 || attachment > 9 || !(text.height > 0.0) || !std::isfinite(text.height))
    return text.position;
  const std::int32_t row = (attachment - 1) / 3;
  const std::int32_t column = (attachment - 1) % 3;
  const TextBlockLines block = measureTextBlockLines(stripMTextFormatting(text.text));
  const double across =
      text.width > 0.0 ? text.width
                       : kTextCharacterWidth * text.height * static_cast<double>(block.longestLine);
  const double factor = dxfNumberAsRead(record, 44, 1.0, 1.0);
  const double pitch =
      kMTextLinePitch * text.height *
      (std::isfinite(factor) ? std::clamp(factor, kMinLineSpacing, kMaxLineSpacing) : 1.0);
  const double down = text.height + static_cast<double>(block.lines - 1) * pitch;
  const double back = across * 0.5 * column;
  const double up = down * 0.5 * row;
  const double c = std::cos(text.rotation);
  const double s = std::sin(text.rotation);
  const Vec2 corner{text.position.x - back * c - up * s, text.position.y - back * s + up * c};
  return std::isfinite(corner.x) && std::isfinite(corner.y) ? corner : text.position;
}

}  // namespace

void decodeDxfText(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  DxfTextGeometry text;
  text.isMText = result.typeName == "MTEXT";
  text.text = textContent(record, text.isMText);
  text.width = dxfScaledNumber(record, 41, 0.0, scale);
  text.style = asciiUpperCopy(dxfGroupText(record, 7, "Standard"));
  if (result.typeName == "ATTRIB" || result.typeName == "ATTDEF") {
    text.attributeTag = dxfGroupText(record, 2);
    text.attributeFlags = dxfInteger(record, 70, 0, 0);
  }
  // The height is passed on as read, even when not finite: the recovery report judges it.
  const double height = dxfNumberAsRead(record, 40, kDefaultTextHeight, kDefaultTextHeight) * scale;
  const double angle = dxfAngle(record, 50);
  if (text.isMText) {
    // MTEXT is placed in world coordinates; its direction vector wins over its angle.
    text.position = readDxfPoint(record, 10, 20, scale);
    const double dx = dxfNumber(record, 11, 0.0);
    const double dy = dxfNumber(record, 21, 0.0);
    text.rotation = dx * dx + dy * dy > 1e-24 ? std::atan2(dy, dx) : angle;
    text.height = height;
    text.position = mtextTopLeft(record, text);
  } else {
    const DxfOcsAxes axes = dxfExtrusionAxes(record);
    const double elevation = dxfScaledNumber(record, 30, 0.0, scale);
    const Vec2 p = readDxfPoint(record, 10, 20, scale);
    text.position = requireFiniteDxf(ocsToWorldXY(axes, p.x, p.y, elevation), 10);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    text.rotation = std::atan2(axes.ax.y * c + axes.ay.y * s, axes.ax.x * c + axes.ay.x * s);
    // A tilted plane shortens the text's up direction as seen from above.
    const double up = std::hypot(axes.ay.x * c - axes.ax.x * s, axes.ay.y * c - axes.ax.y * s);
    text.height = height * std::max(up, 1e-12);
  }
  emplaceDxfGeometry<DxfTextGeometry>(result) = std::move(text);
}

}  // namespace kv::dxf_internal
