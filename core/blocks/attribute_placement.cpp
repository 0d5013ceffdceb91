#include "core/blocks/attribute_placement.h"

#include <cmath>

namespace kv {
namespace {

// Below this height a definition text has no usable size to scale from.
constexpr double kMinDefinitionHeight = 1e-12;

// The turn by the difference of the two angles.
AffineFunction2D turn(double to, double from) {
  return AffineFunction2D::fromMatrix3(Matrix3::rotationAbout({}, to - from));
}

}  // namespace

std::optional<AffineFunction2D> attributePlacement(const AffineFunction2D& insert,
                                                   const TextPlacement& definition,
                                                   const TextPlacement& attribute) {
  if (!(definition.height > kMinDefinitionHeight)) return std::nullopt;
  const std::optional<AffineFunction2D> inverse = insert.inverse();
  if (!inverse) return std::nullopt;
  const double ratio = attribute.height / definition.height;
  if (!std::isfinite(ratio) || !(ratio > 0.0)) return std::nullopt;
  const AffineFunction2D inverseScaled{0.0,
                                       0.0,
                                       inverse->m00 * ratio,
                                       inverse->m10 * ratio,
                                       inverse->m01 * ratio,
                                       inverse->m11 * ratio};
  AffineFunction2D t =
      AffineFunction2D::compose(inverseScaled, turn(attribute.rotation, definition.rotation));
  const Vec2 anchor = inverse->apply(attribute.position);
  const Vec2 moved = t.applyLinear(definition.position);
  t.tx = anchor.x - moved.x;
  t.ty = anchor.y - moved.y;
  for (const double v : {t.tx, t.ty, t.m00, t.m10, t.m01, t.m11})
    if (!std::isfinite(v)) return std::nullopt;
  return t;
}

}  // namespace kv
