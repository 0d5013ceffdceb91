/*
 * Lays out text at its natural width first, then applies width factor and slant to the finished
 * strokes. Parameters are checked before out is touched, and TrueType references are turned away
 * before the font cache is asked.
 */
#include "text/shx/text_layout.h"

#include <cmath>
#include <string>

#include "core/text/cad_text.h"
#include "core/text/mtext_top_left.h"
#include "text/shx/font_reference.h"
#include "text/shx/font_store.h"

namespace kv::shx {

bool layoutTextStrokes(std::string_view text, std::string_view fontReference, bool mtext,
                       std::vector<StrokeSegment>& out, double wrapWidth,
                       const TextStrokeParams& params) {
  const std::string prepared = drawnCadText(text, mtext);
  if (!std::isfinite(params.widthFactor) || params.widthFactor <= 0.0 ||
      params.widthFactor > kMaxWidthFactor) {
    return false;
  }
  if (!std::isfinite(params.obliqueAngle) || !(std::abs(params.obliqueAngle) < kMaxObliqueAngle))
    return false;
  if (!std::isfinite(params.lineSpacing) || params.lineSpacing < 0.0) return false;
  // An MTEXT's lines stand its line pitch of cap heights apart unless the caller says otherwise.
  const double lineSpacing =
      params.lineSpacing == 0.0 && mtext ? kMTextLinePitch * kCapHeightUnits : params.lineSpacing;
  if (parseFontReference(fontReference).kind == FontReferenceKind::trueType) {
    out.clear();
    return false;
  }
  // The wrap width is divided because the loop below multiplies x by the factor: width 100 at
  // factor 0.5 wraps at 200, which shrinks back to 100.
  if (!fontCache().textToStrokes(prepared, fontReference, out, wrapWidth / params.widthFactor,
                                 lineSpacing)) {
    out.clear();
    return false;
  }
  // The slant pivots on y = 0, so lower lines, with negative y, shift the opposite way.
  const double shear = std::tan(params.obliqueAngle);
  for (StrokeSegment& s : out) {
    s.x0 = params.widthFactor * s.x0 + shear * s.y0;
    s.x1 = params.widthFactor * s.x1 + shear * s.y1;
  }
  return true;
}

}  // namespace kv::shx
