// The value edits of a surface's pattern hatch: giving, scaling, rotating and matching.
#include "text/hatch/hatch_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kv {
namespace {

// The family's angle is in radians while patternAngle is in degrees: 0.785 is about 45 degrees.
// The red colour differs from that of the surfaces matched against it, so a colour taken from the
// wrong side shows.
SurfaceMaterial patternHatch() {
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  hatch.patternName = "ANSI31";
  hatch.patternScale = 2.0;
  hatch.patternAngle = 45.0;
  hatch.color = 0xFF0000;
  hatch.patternLines = {HatchLineFamily{0.785, {0, 0}, {0, 3.175}, {}}};
  return hatch;
}

TEST(HatchMatched, TurnsASolidSurfaceIntoThePatternKeepingItsColour) {
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0x123456;
  solid.opacity = 0.5;
  // A stored segment that must be gone afterwards: segments drawn for the old fill would not fit
  // the new pattern.
  solid.segments = {{{0, 0}, {1, 1}}};
  // The surface to change comes first and the one to copy from second. Kind, name, scale, angle
  // and families come from the second, colour and opacity from the first.
  const std::optional<SurfaceMaterial> matched = hatchMatched(solid, patternHatch());
  ASSERT_TRUE(matched.has_value());
  EXPECT_EQ(matched->kind, kMaterialPatternHatch);
  EXPECT_EQ(matched->patternName, "ANSI31");
  EXPECT_EQ(matched->patternScale, 2.0);
  EXPECT_EQ(matched->patternAngle, 45.0);
  EXPECT_EQ(matched->patternLines, patternHatch().patternLines);
  EXPECT_EQ(matched->color, 0x123456u);
  EXPECT_EQ(matched->opacity, 0.5);
  EXPECT_TRUE(matched->segments.empty());
}

TEST(HatchMatched, RefusesASourceWithoutAValidPattern) {
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  EXPECT_FALSE(hatchMatched(patternHatch(), solid).has_value());
  SurfaceMaterial broken = patternHatch();
  // A zero offset puts each line of the family on top of the last, so the pattern has no spacing
  // and counts as invalid even though the kind is right.
  broken.patternLines.front().offset = {0, 0};
  EXPECT_FALSE(hatchMatched(solid, broken).has_value());
}

// A pattern at scale 2 based away from the origin, with dashes and stored segments.
SurfaceMaterial dashedHatch() {
  SurfaceMaterial hatch = patternHatch();
  hatch.patternAngle = 30.0;
  hatch.patternLines = {HatchLineFamily{0.5, {10, 4}, {-1, 3}, {2, -1, 0}}};
  hatch.segments = {{{0, 0}, {1, 1}}};
  return hatch;
}

TEST(HatchEdits, ScalingHalvesAboutTheOrigin) {
  // The factor multiplies the stored scale, 2 x 0.5 = 1, and every length of the family: base (10,
  // 4) becomes (5, 2) and dash -1 becomes -0.5, keeping its sign. Angles stay.
  const std::optional<SurfaceMaterial> scaled = hatchScaled(dashedHatch(), 0.5);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->patternScale, 1.0);
  EXPECT_EQ(scaled->patternAngle, 30.0);
  EXPECT_EQ(scaled->patternName, "ANSI31");
  const HatchLineFamily& family = scaled->patternLines.at(0);
  EXPECT_NEAR(family.angle, 0.5, 1e-15);
  EXPECT_NEAR(family.base.x, 5, 1e-12);
  EXPECT_NEAR(family.base.y, 2, 1e-12);
  EXPECT_NEAR(family.offset.x, -0.5, 1e-12);
  EXPECT_NEAR(family.offset.y, 1.5, 1e-12);
  EXPECT_EQ(family.dashes, (std::vector<double>{1, -0.5, 0}));
  EXPECT_TRUE(scaled->segments.empty());
}

TEST(HatchEdits, RotationTurnsByTheRemainderAndStoresTheRemainderOfTheSum) {
  // By std::remainder 540 becomes -180, as 1.5 turns round to the even 2. The stored angle is 30 +
  // 540 = 570, less two turns, -150. The family's angle is compared modulo a full turn, so either
  // form of the same direction passes.
  const std::optional<SurfaceMaterial> turned = hatchRotated(dashedHatch(), 540);
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->patternAngle, -150.0);
  EXPECT_EQ(turned->patternScale, 2.0);
  const HatchLineFamily& family = turned->patternLines.at(0);
  // Half a turn about the origin: every point and step mirrored through it.
  EXPECT_NEAR(std::remainder(family.angle - (0.5 - std::numbers::pi), 2 * std::numbers::pi), 0,
              1e-12);
  EXPECT_NEAR(family.base.x, -10, 1e-9);
  EXPECT_NEAR(family.base.y, -4, 1e-9);
  EXPECT_NEAR(family.offset.x, 1, 1e-9);
  EXPECT_NEAR(family.offset.y, -3, 1e-9);
  EXPECT_TRUE(turned->segments.empty());
}

TEST(HatchEdits, GivingAPatternTakesAnySurface) {
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0x00FF00;
  solid.segments = {{{0, 0}, {1, 1}}};
  // Scale and angle are set outright, not combined with earlier values, and the name keeps its
  // letter case. Unlike hatchRotated, this keeps 725 degrees as given.
  const std::optional<SurfaceMaterial> given =
      hatchWithPattern(solid, "brick", 3, 725, patternHatch().patternLines);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->kind, kMaterialPatternHatch);
  EXPECT_EQ(given->patternName, "brick");
  EXPECT_EQ(given->patternScale, 3.0);
  EXPECT_EQ(given->patternAngle, 725.0);  // not reduced
  EXPECT_EQ(given->color, 0x00FF00u);
  EXPECT_TRUE(given->segments.empty());
  EXPECT_TRUE(isPatternHatch(*given));
  EXPECT_FALSE(isPatternHatch(solid));
}

TEST(HatchEdits, OutOfRangeValuesGiveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SurfaceMaterial hatch = dashedHatch();
  // The stored angle takes part in the sum, so a NaN there spoils a rotation by a valid 90
  // degrees.
  SurfaceMaterial nanAngle = hatch;
  nanAngle.patternAngle = nan;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  const std::vector<HatchLineFamily> none;
  std::vector<HatchLineFamily> tooManyDashes{hatch.patternLines.front()};
  // One dash more than the 64 a family may have.
  tooManyDashes[0].dashes.assign(65, 1.0);
  // The edits run while this table is built; the loop only looks at their results. In the first
  // row the factor meets the stored scale of 2, giving 2e9.
  const struct {
    const char* name;
    std::optional<SurfaceMaterial> result;
  } cases[] = {
      {"scale to 2e9", hatchScaled(hatch, 1e9)},
      {"scale by 0", hatchScaled(hatch, 0)},
      {"scale by -1", hatchScaled(hatch, -1)},
      {"scale by NaN", hatchScaled(hatch, nan)},
      {"scale a solid", hatchScaled(solid, 2)},
      {"rotate a NaN angle", hatchRotated(nanAngle, 90)},
      {"rotate by 2e9", hatchRotated(hatch, 2e9)},
      {"rotate by NaN", hatchRotated(hatch, nan)},
      {"give no families", hatchWithPattern(solid, "P", 1, 0, none)},
      {"give 65 dashes", hatchWithPattern(solid, "P", 1, 0, tooManyDashes)},
      {"give scale 0", hatchWithPattern(solid, "P", 0, 0, hatch.patternLines)},
      {"give angle NaN", hatchWithPattern(solid, "P", 1, nan, hatch.patternLines)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(c.result.has_value()) << c.name;
}

}  // namespace
}  // namespace kv
