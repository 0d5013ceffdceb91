// TEXT, MTEXT, ATTRIB and ATTDEF: normalised content, world placement, height and rotation.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/text/ascii_upper.h"
#include "core/text/cad_text.h"
#include "core/text/justified_text.h"
#include "core/text/mtext_top_left.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/mtext_reading.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

constexpr double kDefaultTextHeight = 250.0;

// MTEXT continues its text in groups 3 before the final group 1; the group 3 of an ATTDEF is
// its prompt.
std::string textContent(const DxfRecordView& record, bool isMText) {
  std::string raw;
  if (isMText) {
    for (const DxfGroup& group : record.groups)
      if (group.code == 3) raw += group.value;
  }
  raw += dxfGroupText(record, 1);
  return dxfMTextContent(raw);
}

// The newer formats repeat an MTEXT's frame, or a multi-line attribute's, after a group 101
// ("Embedded Object") in codes of their own meaning there: its groups 10, 11 and 40 are not the
// entity's.
std::size_t embeddedObjectStart(const DxfRecordView& record) {
  const auto embedded = std::find_if(record.groups.begin(), record.groups.end(),
                                     [](const DxfGroup& group) { return group.code == 101; });
  return static_cast<std::size_t>(embedded - record.groups.begin());
}

DxfRecordView withoutEmbeddedObject(const DxfRecordView& record) {
  return {record.type, record.groups.first(embeddedObjectStart(record))};
}

// The width an MTEXT laid out in columns wraps its lines at: that of one column (group 44 of
// its embedded object, beside a column type 71 of 1 static or 2 dynamic), not the width of all
// of them together that its group 41 gives. The program lays the columns' content out in the
// first; 0 for a text without columns.
double mtextColumnWidth(const DxfRecordView& record, double scale) {
  const DxfRecordView embedded{record.type, record.groups.subspan(embeddedObjectStart(record))};
  const std::int32_t columnType = dxfInteger(embedded, 71, 0, 0);
  if (columnType != 1 && columnType != 2) return 0.0;
  return std::max(dxfScaledNumber(embedded, 44, 0.0, scale), 0.0);
}

}  // namespace

std::string dxfMTextContent(std::string_view raw) {
  // A caret pair never gives a backslash, so it cannot make a paragraph code.
  const std::string decoded = decodeDxfCaretPairs(raw);
  std::string text;
  text.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == '\\' && i + 1 < decoded.size() && decoded[i + 1] == 'P') {
      text += '\n';
      ++i;
    } else {
      text += decoded[i];
    }
  }
  return normalizeCadText(text);
}

void placeDxfMText(DxfTextGeometry& text, std::int32_t attachment, double spacingFactor) {
  text.isMText = true;
  text.lineAlignment = mtextLineAlignment(attachment);
  text.attachmentRow = mtextAttachmentRow(attachment);
  // At a spacing factor of 1 the lines stand 5/3 of the height apart.
  text.lineSpacing = spacingFactor * kMTextLinePitch;
  text.position = mtextTopLeft({.attachment = attachment,
                                .position = text.position,
                                .height = text.height,
                                .rotation = text.rotation,
                                .boxWidth = text.width,
                                .spacingFactor = spacingFactor,
                                .text = text.text});
}

void decodeDxfText(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView record = withoutEmbeddedObject(run.record());
  const double scale = run.unitScale;
  DxfTextGeometry text;
  text.isMText = result.typeName == "MTEXT";
  text.text = textContent(record, text.isMText);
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
    text.width = dxfScaledNumber(record, 41, 0.0, scale);
    const double columnWidth = mtextColumnWidth(run.record(), scale);
    if (columnWidth > 0.0) text.width = columnWidth;
    // Group 44 is the line spacing factor, group 71 the point the file places the text by.
    placeDxfMText(text, dxfInteger(record, 71, 1, 1), dxfNumberAsRead(record, 44, 1.0, 1.0));
  } else {
    const DxfOcsAxes axes = dxfExtrusionAxes(record);
    const double elevation = dxfScaledNumber(record, 30, 0.0, scale);
    const Vec2 p = readDxfPoint(record, 10, 20, scale);
    text.position = requireFiniteDxf(ocsToWorldXY(axes, p.x, p.y, elevation), 10);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const Vec2 along{axes.ax.x * c + axes.ay.x * s, axes.ax.y * c + axes.ay.y * s};
    text.rotation = std::atan2(along.y, along.x);
    // A tilted plane shortens the text's up direction and its baseline as seen from above.
    const double up =
        std::max(std::hypot(axes.ay.x * c - axes.ax.x * s, axes.ay.y * c - axes.ax.y * s), 1e-12);
    text.height = height * up;
    // Group 41 of a TEXT is its width factor, group 51 its oblique angle in degrees.
    // A width factor or oblique angle that is no usable number draws the text at its font's
    // width and upright rather than losing it.
    const double widthFactor = dxfNumberAsRead(record, 41, 1.0, 1.0);
    text.slant.widthFactor = (widthFactor > 0.0 && std::isfinite(widthFactor) ? widthFactor : 1.0) *
                             std::hypot(along.x, along.y) / up;
    const double oblique = dxfNumberAsRead(record, 51, 0.0, 0.0);
    text.slant.obliqueAngle = std::isfinite(oblique) ? oblique * kDxfDegreesToRadians : 0.0;
    // The program keeps a TEXT by the start of its baseline. A text justified by another point
    // stands by its alignment point (group 11), which is what the file keeps it by: the first
    // point is only what the writing program's own font made of it.
    if (hasDxfGroup(record, 11)) {
      const Vec2 q = readDxfPoint(record, 11, 21, scale);
      const bool attribute = result.typeName == "ATTRIB" || result.typeName == "ATTDEF";
      const std::optional<TextBaseline> placement = justifiedTextPlacement({
          .horizontal = dxfInteger(record, 72, 0, 0),
          .vertical = dxfInteger(record, attribute ? 74 : 73, 0, 0),
          .firstPoint = text.position,
          .alignmentPoint = requireFiniteDxf(ocsToWorldXY(axes, q.x, q.y, elevation), 11),
          .height = text.height,
          .rotation = text.rotation,
          .widthFactor = text.slant.widthFactor,
          .text = text.text,
      });
      if (placement) {
        text.position = placement->start;
        text.height = placement->height;
        text.rotation = placement->rotation;
        text.slant.widthFactor = placement->widthFactor;
      }
    }
  }
  emplaceDxfGeometry<DxfTextGeometry>(result) = std::move(text);
}

}  // namespace kv::dxf_internal
