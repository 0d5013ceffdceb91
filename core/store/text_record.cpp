// The in-place transform of a text record.
#include "core/store/entity_records.h"

#include <cmath>

#include "core/geometry/affine_function.h"
#include "core/geometry/quantize.h"

namespace kv {

void TextRecord::transform(const Matrix3& matrix) {
  const double m00 = matrix.m[0][0], m01 = matrix.m[0][1], m02 = matrix.m[0][2];
  const double m10 = matrix.m[1][0], m11 = matrix.m[1][1], m12 = matrix.m[1][2];
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const Vec2 d{m00 * c + m01 * s, m10 * c + m11 * s};
  const Vec2 q{m00 * -s + m01 * c, m10 * -s + m11 * c};
  const double h = length(d);
  const double l = length(q);
  position = {quantizeCoordinate(m00 * position.x + m01 * position.y + m02),
              quantizeCoordinate(m10 * position.x + m11 * position.y + m12)};
  const bool baselineKept = std::isfinite(h) && h > 1e-18;
  const bool upKept = std::isfinite(l) && l > 1e-18;
  if (baselineKept) rotation = std::atan2(d.y, d.x);
  if (upKept) height *= l;
  if (isMText && boxWidth > 0.0 && baselineKept) boxWidth *= h;
  // A stretch along the baseline alone widens the letters, one across it narrows them.
  if (baselineKept && upKept) slant.widthFactor *= h / l;
}

}  // namespace kv
