// Mapping hatch line families through affine placements.
#include "core/hatch/hatch_families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/geometry/affine_function.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

HatchLineFamily sampleFamily(double angle) {
  HatchLineFamily family;
  family.angle = angle;
  family.base = {1.0, 2.0};
  family.offset = {0.5, 0.25};
  family.dashes = {0.5, -0.25, 0.0};
  return family;
}

TEST(TransformHatchFamily, NonUniformScaleStretchesDashesAlongTheLines) {
  const AffineFunction2D scaleX{0.0, 0.0, 2.0, 0.0, 0.0, 1.0};

  const HatchLineFamily vertical = transformHatchFamily(sampleFamily(kPi / 2), scaleX);
  EXPECT_NEAR(vertical.angle, kPi / 2, 1e-15);
  ASSERT_EQ(vertical.dashes.size(), 3u);
  EXPECT_DOUBLE_EQ(vertical.dashes[0], 0.5);
  EXPECT_DOUBLE_EQ(vertical.dashes[1], -0.25);
  EXPECT_EQ(vertical.dashes[2], 0.0);

  const HatchLineFamily horizontal = transformHatchFamily(sampleFamily(0.0), scaleX);
  EXPECT_EQ(horizontal.angle, 0.0);
  EXPECT_EQ(horizontal.dashes, (std::vector<double>{1.0, -0.5, 0.0}));
  // The spacing follows the mapped offset only.
  EXPECT_EQ(horizontal.base, Vec2(2.0, 2.0));
  EXPECT_EQ(horizontal.offset, Vec2(1.0, 0.25));
}

TEST(TransformHatchFamily, TranslationMovesTheBaseButNotTheOffset) {
  const HatchLineFamily family = sampleFamily(0.3);
  const HatchLineFamily moved =
      transformHatchFamily(family, AffineFunction2D::translation({10.0, -5.0}));
  EXPECT_EQ(moved.base, Vec2(11.0, -3.0));
  EXPECT_EQ(moved.offset, family.offset);
  EXPECT_NEAR(moved.angle, 0.3, 1e-15);
  EXPECT_EQ(moved.dashes, family.dashes);
}

TEST(TransformHatchFamily, RotationAndMirrorTurnTheDirection) {
  const double c = std::cos(kPi / 2);
  const double s = std::sin(kPi / 2);
  const AffineFunction2D rotate{0.0, 0.0, c, s, -s, c};
  const HatchLineFamily rotated = transformHatchFamily(sampleFamily(kPi / 4), rotate);
  EXPECT_NEAR(rotated.angle, 3 * kPi / 4, 1e-15);
  EXPECT_NEAR(rotated.base.x, -2.0, 1e-15);
  EXPECT_NEAR(rotated.base.y, 1.0, 1e-15);
  EXPECT_NEAR(rotated.dashes[0], 0.5, 1e-15);

  // A mirror about the y axis turns 30 degrees into 150 degrees; lengths are kept.
  const AffineFunction2D mirror{0.0, 0.0, -1.0, 0.0, 0.0, 1.0};
  const HatchLineFamily mirrored = transformHatchFamily(sampleFamily(kPi / 6), mirror);
  EXPECT_NEAR(mirrored.angle, 5 * kPi / 6, 1e-15);
  EXPECT_EQ(mirrored.offset, Vec2(-0.5, 0.25));
  EXPECT_NEAR(mirrored.dashes[1], -0.25, 1e-15);
}

TEST(TransformHatchFamily, CollapsedDirectionKeepsTheOldAngle) {
  // Every point maps onto (3, 4): the lines have no direction left, and atan2 of the zero vector
  // would give 0 instead of the family's angle.
  const AffineFunction2D collapse{3.0, 4.0, 0.0, 0.0, 0.0, 0.0};
  const HatchLineFamily result = transformHatchFamily(sampleFamily(1.25), collapse);
  EXPECT_EQ(result.angle, 1.25);
  EXPECT_EQ(result.dashes, (std::vector<double>{0.0, -0.0, 0.0}));
  EXPECT_EQ(result.base, Vec2(3.0, 4.0));
  EXPECT_EQ(result.offset, Vec2(0.0, 0.0));
}

}  // namespace
}  // namespace kv
