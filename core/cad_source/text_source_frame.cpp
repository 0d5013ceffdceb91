// Reading the text source frame from the "Text.*" fields of a spatial-metadata source.
#include "core/cad_source/text_source_frame.h"

#include <cmath>
#include <string_view>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/text/mtext_top_left.h"

namespace kv {
namespace {

// Also the fallback for an MTEXT whose frame carries no height.
constexpr double kDefaultLineSpacing = 1.2;

}  // namespace

// Fields are applied in payload order, so a later duplicate overwrites an earlier one. The width
// correction waits until after the loop because it needs the final rotation and effective width,
// whatever order they arrive in.
TextSourceFrame decodeTextSourceFrame(const CadEntitySource* source) {
  TextSourceFrame frame;
  if (!source || source->kind != CadSourceKind::kSpatialMetadata) return frame;
  for (const SpatialSourceField& field : decodeCadSourceFields(source)) {
    // Reading values[0] relies on this check; a field of another shape is skipped and leaves its
    // default in place.
    if (field.arity != 1 || field.values.size() != 1) continue;
    const std::string_view name = field.name;
    const double value = field.values[0];
    if (name == "Text.Height") {
      frame.height = value;
      // Set for any height value, even 0; it turns on both the width correction below and the
      // frame's own spacing in sourceLineSpacing.
      frame.hasHeight = 1;
    } else if (name == "Text.StyleHeight") {
      frame.styleHeight = value;
    } else if (name == "Text.StyleWidth") {
      frame.styleWidth = value;
    } else if (name == "Text.WidthFactor") {
      if (value > 0.0) frame.widthFactor = value;
    } else if (name == "Text.EffectiveWidth") {
      if (value > 0.0) frame.effectiveWidth = value;
    } else if (name == "Text.Oblique") {
      frame.oblique = value;
    } else if (name == "Text.LineSpacing") {
      if (value > 0.0) frame.lineSpacing = value;
    } else if (name == "Text.Rotation") {
      frame.rotation = value;
    } else if (name == "Text.Attachment") {
      // Points are numbered 1 to 9; anything else stands for none.
      if (value >= 1.0 && value <= 9.0) frame.attachment = static_cast<std::int32_t>(value);
    }
  }
  if (frame.hasHeight) {
    // A placement that stretches the baseline and the up direction unequally widens the text.
    const double c = std::cos(frame.rotation);
    const double s = std::sin(frame.rotation);
    // Both arguments are unit vectors, so the lengths are the placement's scale along each
    // direction. At rotation 0, a placement scaling x by 2 and y by 1 gives along 2 and up 1, and
    // an effective width of 1 becomes 2.
    const double up = length(source->placement.applyLinear({-s, c}));
    const double along = length(source->placement.applyLinear({c, s}));
    if (up > 1e-18) frame.effectiveWidth *= along / up;
  }
  return frame;
}

double sourceLineSpacing(const TextSourceFrame& frame) {
  return frame.hasHeight != 0 ? frame.lineSpacing * kMTextLinePitch : kDefaultLineSpacing;
}

double textLineSpacing(bool isMText, const TextSourceFrame& frame) {
  return isMText ? sourceLineSpacing(frame) : kDefaultLineSpacing;
}

}  // namespace kv
