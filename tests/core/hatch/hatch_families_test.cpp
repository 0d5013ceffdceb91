// Mapping, scaling, validating and re-deriving hatch line families.
#include "core/hatch/hatch_families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/geometry/affine_function.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

// Checks the hatch family functions on small inputs whose results can be worked out by hand. One
// sample family, with base (1, 2), offset (0.5, 0.25) and a dash, a gap and a dot, feeds most
// tests; only its angle varies. The base has to map as a point, the offset as a vector without the
// translation, and the dashes by the stretch along the line direction. Validation is tried by
// spoiling one of two good families, and canonicalizing by asking for the same lines back.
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

  // Lines at 90 degrees run along y, which this map leaves alone, so the dashes keep their lengths
  // even though x doubles.
  const HatchLineFamily vertical = transformHatchFamily(sampleFamily(kPi / 2), scaleX);
  EXPECT_NEAR(vertical.angle, kPi / 2, 1e-15);
  ASSERT_EQ(vertical.dashes.size(), 3u);
  EXPECT_DOUBLE_EQ(vertical.dashes[0], 0.5);
  EXPECT_DOUBLE_EQ(vertical.dashes[1], -0.25);
  EXPECT_EQ(vertical.dashes[2], 0.0);

  // Here the direction (1, 0) maps to (2, 0), so the stretch is 2 and the dashes 0.5, -0.25, 0
  // become 1, -0.5, 0. Signs must survive, since a negative value is a gap and a zero a dot.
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
  // The base is a position: (1, 2) + (10, -5) = (11, -3). The offset is a difference between
  // neighbouring lines, so adding the translation to it would change the spacing.
  EXPECT_EQ(moved.base, Vec2(11.0, -3.0));
  EXPECT_EQ(moved.offset, family.offset);
  EXPECT_NEAR(moved.angle, 0.3, 1e-15);
  EXPECT_EQ(moved.dashes, family.dashes);
}

TEST(TransformHatchFamily, RotationAndMirrorTurnTheDirection) {
  // The cosine of the rounded pi / 2 is a tiny number rather than 0, hence the tolerances below.
  // The last four values of the function are the images of the x and y axes, so (x, y) goes to
  // (-y, x) and the base (1, 2) to (-2, 1).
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
  // The stretch is a length and has no sign, so a mirror must not turn the gap into a dash.
  EXPECT_NEAR(mirrored.dashes[1], -0.25, 1e-15);
}

TEST(TransformHatchFamily, CollapsedDirectionKeepsTheOldAngle) {
  // Every point maps onto (3, 4): the lines have no direction left, and atan2 of the zero vector
  // would give 0 instead of the family's angle.
  const AffineFunction2D collapse{3.0, 4.0, 0.0, 0.0, 0.0, 0.0};
  const HatchLineFamily result = transformHatchFamily(sampleFamily(1.25), collapse);
  EXPECT_EQ(result.angle, 1.25);
  // A gap times a stretch of 0 may give -0.0, which compares equal to 0.0, so either sign of zero
  // passes.
  EXPECT_EQ(result.dashes, (std::vector<double>{0.0, -0.0, 0.0}));
  EXPECT_EQ(result.base, Vec2(3.0, 4.0));
  // A family collapsed like this no longer passes validateHatchFamilies, which refuses an offset
  // of no length.
  EXPECT_EQ(result.offset, Vec2(0.0, 0.0));
}

TEST(TransformHatchFamilies, MapsEachFamilyInOrder) {
  // The two angles respond differently to the x scale: the first family gets doubled dashes, the
  // second keeps its own. Results in swapped order would therefore fail.
  const std::vector<HatchLineFamily> families{sampleFamily(0.0), sampleFamily(kPi / 2)};
  const AffineFunction2D scaleX{0.0, 0.0, 2.0, 0.0, 0.0, 1.0};
  const std::vector<HatchLineFamily> mapped = transformHatchFamilies(families, scaleX);
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(mapped[0], transformHatchFamily(families[0], scaleX));
  EXPECT_EQ(mapped[1], transformHatchFamily(families[1], scaleX));
}

TEST(ValidateHatchFamilies, LimitsAndNonFiniteValues) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(validateHatchFamilies(std::vector<HatchLineFamily>{sampleFamily(0.0)}));
  std::string reason;
  // An empty list is refused with a reason of its own, whereas the transforming functions return
  // an empty list for empty input.
  EXPECT_FALSE(validateHatchFamilies({}, &reason));
  EXPECT_EQ(reason, "no pattern lines");
  // Real patterns have hundreds of lines; what they cost is bounded where they are drawn.
  EXPECT_TRUE(validateHatchFamilies(std::vector<HatchLineFamily>(232, sampleFamily(0.0))));
  EXPECT_TRUE(validateHatchFamilies(std::vector<HatchLineFamily>(5000, sampleFamily(0.0))));

  struct Case {
    const char* what;
    // A plain function pointer accepts only lambdas without captures. The constants inf and nan
    // may be assigned inside them because only their values are read; push_back binds a reference,
    // which would need a capture, so that case calls std::nan instead.
    void (*spoil)(HatchLineFamily&);
    const char* reason;  // empty when the families pass
  };
  const Case cases[] = {
      {"64 dashes", [](HatchLineFamily& f) { f.dashes.assign(64, 1.0); }, ""},
      {"65 dashes", [](HatchLineFamily& f) { f.dashes.assign(65, 1.0); },
       "line 2: 65 dash values (limit 64)"},
      // No double squares to exactly 1e-20: these are the neighbours on either side.
      {"offset squared just under 1e-20",
       [](HatchLineFamily& f) {
         f.offset = {0.0, 9.999999999999999e-11};
       },
       "line 2: offset of no length"},
      {"offset squared just over 1e-20",
       [](HatchLineFamily& f) {
         f.offset = {0.0, 1e-10};
       },
       ""},
      {"zero offset",
       [](HatchLineFamily& f) {
         f.offset = {0.0, 0.0};
       },
       "line 2: offset of no length"},
      {"parallel offset passes",
       [](HatchLineFamily& f) {
         // With angle 0 this offset runs along the lines and gives no spacing. Validation looks
         // only at its length; segment generation skips such a family.
         f.offset = {3.0, 0.0};
       },
       ""},
      {"angle inf", [](HatchLineFamily& f) { f.angle = inf; },
       "line 2: angle, base point or offset is not a finite number"},
      {"base NaN", [](HatchLineFamily& f) { f.base.y = nan; },
       "line 2: angle, base point or offset is not a finite number"},
      {"offset inf", [](HatchLineFamily& f) { f.offset.x = -inf; },
       "line 2: angle, base point or offset is not a finite number"},
      {"dash NaN", [](HatchLineFamily& f) { f.dashes.push_back(std::nan("")); },
       "line 2: dash value is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HatchLineFamily> families{sampleFamily(0.0), sampleFamily(0.0)};
    c.spoil(families[1]);
    std::string why;
    // An empty expected reason stands for success, and the text must then stay empty as well.
    EXPECT_EQ(validateHatchFamilies(families, &why), *c.reason == '\0');
    EXPECT_EQ(why, c.reason);
  }
}

TEST(ScaleRotateHatchFamilies, ScalesAndRotatesAboutTheOrigin) {
  const std::vector<HatchLineFamily> families{sampleFamily(0.25)};
  // By hand, the base (1, 2) scales to (2, 4) and turns to (-4, 2); the offset (0.5, 0.25) scales
  // to (1, 0.5) and turns to (-0.5, 1). Dashes take the scale alone.
  const std::vector<HatchLineFamily> placed = scaleRotateHatchFamilies(families, 2.0, kPi / 2);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].angle, kPi / 2 + 0.25);
  EXPECT_NEAR(placed[0].base.x, -4.0, 1e-12);
  EXPECT_NEAR(placed[0].base.y, 2.0, 1e-12);
  EXPECT_NEAR(placed[0].offset.x, -0.5, 1e-12);
  EXPECT_NEAR(placed[0].offset.y, 1.0, 1e-12);
  EXPECT_EQ(placed[0].dashes, (std::vector<double>{1.0, -0.5, 0.0}));

  // Unusable scales count as 1 and an unusable angle as 0: the families come back unchanged.
  for (const double scale : {-2.0, 0.0, std::nan("")}) {
    SCOPED_TRACE(scale);
    // Both fallbacks act in the same call, and the comparison is exact, so the neutral scale and
    // angle must not leave rounding errors behind.
    EXPECT_EQ(scaleRotateHatchFamilies(families, scale, std::numeric_limits<double>::infinity()),
              families);
  }
  EXPECT_TRUE(scaleRotateHatchFamilies({}, 2.0, 1.0).empty());
}

TEST(CanonicalizeHatchFamilies, KeepsTheLinesAndNormalisesTheAngle) {
  const std::vector<std::vector<Vec2>> loops{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
  HatchLineFamily family;
  // 270 degrees is outside the range expected back: 3 pi / 2 - 2 pi = -pi / 2, the same direction.
  family.angle = 3 * kPi / 2;
  family.base = {12.5, 7.25};
  // The lines are vertical, so this offset is square to them and its whole length, 3.175, is the
  // spacing.
  family.offset = {3.175, 0.0};
  family.dashes = {2.0, -1.0};
  const std::vector<HatchLineFamily> result =
      canonicalizeHatchFamilies(std::vector<HatchLineFamily>{family}, loops);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_NEAR(result[0].angle, -kPi / 2, 1e-12);
  // Moving the base by whole spacings would draw the same lines if the dashes still matched, but
  // the original point itself is expected here.
  EXPECT_NEAR(result[0].base.x, 12.5, 1e-12);
  EXPECT_NEAR(result[0].base.y, 7.25, 1e-12);
  EXPECT_NEAR(result[0].offset.x, 3.175, 1e-12);
  EXPECT_NEAR(result[0].offset.y, 0.0, 1e-12);
  ASSERT_EQ(result[0].dashes.size(), 2u);
  EXPECT_NEAR(result[0].dashes[0], 2.0, 1e-12);
  EXPECT_NEAR(result[0].dashes[1], -1.0, 1e-12);

  EXPECT_TRUE(canonicalizeHatchFamilies({}, loops).empty());
  // Without any loop the extent is that of the families themselves.
  const std::vector<HatchLineFamily> alone =
      canonicalizeHatchFamilies(std::vector<HatchLineFamily>{family}, {});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_NEAR(alone[0].base.x, 12.5, 1e-12);
}

}  // namespace
}  // namespace kv
