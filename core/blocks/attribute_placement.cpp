#include "core/blocks/attribute_placement.h"

#include <cmath>

namespace kv {
namespace {

// Below this height a definition text has no usable size to scale from.
constexpr double kMinDefinitionHeight = 1e-12;

AffineFunction2D turn(double angle) {
  return AffineFunction2D::fromMatrix3(Matrix3::rotationAbout({}, angle));
}

double usableWidthFactor(double widthFactor) {
  return widthFactor > 0.0 && std::isfinite(widthFactor) ? widthFactor : 1.0;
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
  const double widen =
      usableWidthFactor(attribute.widthFactor) / usableWidthFactor(definition.widthFactor);
  // In the owner's coordinates: the definition's baseline turned onto the attribute's, stretched
  // along it by the heights' and the width factors' ratios and across it by the heights'.
  const AffineFunction2D stretch{0.0, 0.0, ratio * widen, 0.0, 0.0, ratio};
  const AffineFunction2D inOwner = AffineFunction2D::compose(
      turn(attribute.rotation), AffineFunction2D::compose(stretch, turn(-definition.rotation)));
  AffineFunction2D t = AffineFunction2D::compose(*inverse, inOwner);
  t.tx = 0.0;
  t.ty = 0.0;
  const Vec2 anchor = inverse->apply(attribute.position);
  const Vec2 moved = t.applyLinear(definition.position);
  t.tx = anchor.x - moved.x;
  t.ty = anchor.y - moved.y;
  for (const double v : {t.tx, t.ty, t.m00, t.m10, t.m01, t.m11})
    if (!std::isfinite(v)) return std::nullopt;
  return t;
}

}  // namespace kv
