// Taking over another surface's pattern hatch.
#include "text/hatch/hatch_match.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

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
  // Left over from the solid fill, to show that matching empties the segments.
  solid.segments = {{{0, 0}, {1, 1}}};
  // The result is a new surface made from the first argument, with the pattern of the second laid
  // over it.
  const std::optional<SurfaceMaterial> matched = hatchMatched(solid, patternHatch());
  ASSERT_TRUE(matched.has_value());
  EXPECT_EQ(matched->kind, kMaterialPatternHatch);
  EXPECT_EQ(matched->patternName, "ANSI31");
  EXPECT_EQ(matched->patternScale, 2.0);
  EXPECT_EQ(matched->patternAngle, 45.0);
  // The families are copied as they stand, already at the source's scale and angle, and not scaled
  // a second time.
  EXPECT_EQ(matched->patternLines, patternHatch().patternLines);
  EXPECT_EQ(matched->color, 0x123456u);
  EXPECT_EQ(matched->opacity, 0.5);
  EXPECT_TRUE(matched->segments.empty());
}

TEST(HatchMatched, RefusesASourceWithoutAValidPattern) {
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  // A solid source has no pattern to give, even when the surface to change already has one.
  EXPECT_FALSE(hatchMatched(patternHatch(), solid).has_value());
  SurfaceMaterial broken = patternHatch();
  // Lines without a step between them make the whole source invalid.
  broken.patternLines.front().offset = {0, 0};
  EXPECT_FALSE(hatchMatched(solid, broken).has_value());
}

}  // namespace
}  // namespace kv
