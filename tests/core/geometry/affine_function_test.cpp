// Affine maps: the fixed evaluation order, composition, inversion threshold and conversions.
#include "core/geometry/affine_function.h"

#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;

TEST(AffineFunction2D, ApplyAddsTranslationBeforeTheSecondProduct) {
  // With x·m00 = 1e16, adding 1 twice rounds back to 1e16 each time (ties to even), while adding
  // the sum 2 at once would give 1e16 + 2; only the fixed order yields exactly 1e16.
  const AffineFunction2D map{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  // With every coefficient 1, x is 1e16 * 1 + 1 + 1 * 1. Doubles at this size are 2 apart, so each
  // single 1 is a tie that falls back to 1e16.
  const Vec2 mapped = map.apply({1e16, 1.0});
  EXPECT_EQ(mapped.x, 1e16);
  EXPECT_EQ(mapped.y, 1e16);
  // A default-constructed map is the identity, so the point comes back exactly.
  EXPECT_EQ(AffineFunction2D{}.apply({3.5, -2.0}), (Vec2{3.5, -2.0}));
}

TEST(AffineFunction2D, ApplyLinearIgnoresTheTranslation) {
  // The coefficients are listed by column: the translation (10, 20), then the image of the x unit
  // vector (2, 3), then the image of the y unit vector (5, 7). The three checks below read these
  // pairs back one at a time.
  const AffineFunction2D map{10.0, 20.0, 2.0, 3.0, 5.0, 7.0};
  EXPECT_EQ(map.applyLinear({1.0, 0.0}), (Vec2{2.0, 3.0}));
  EXPECT_EQ(map.applyLinear({0.0, 1.0}), (Vec2{5.0, 7.0}));
  EXPECT_EQ(map.apply({0.0, 0.0}), (Vec2{10.0, 20.0}));
}

TEST(AffineFunction2D, ComposeAppliesInnerFirst) {
  // By columns, (1, 0) goes to (0, 1) and (0, 1) goes to (-1, 0).
  const AffineFunction2D rotate{0.0, 0.0, 0.0, 1.0, -1.0, 0.0};  // quarter turn
  const AffineFunction2D shift = AffineFunction2D::translation({5.0, 0.0});
  const AffineFunction2D shiftThenRotate = AffineFunction2D::compose(rotate, shift);
  const AffineFunction2D rotateThenShift = AffineFunction2D::compose(shift, rotate);
  // The second argument of compose acts first: (1, 0) shifts to (6, 0), which turns to (0, 6).
  // With the arguments swapped, (1, 0) turns to (0, 1) and then shifts to (5, 1).
  EXPECT_EQ(shiftThenRotate.apply({1.0, 0.0}), (Vec2{0.0, 6.0}));
  EXPECT_EQ(rotateThenShift.apply({1.0, 0.0}), (Vec2{5.0, 1.0}));
  const AffineFunction2D scaleSkew{3.0, -4.0, 2.0, 0.5, 1.5, -3.0};
  const Vec2 p{1.25, -2.5};
  // Exact equality is possible because these coefficients are short binary fractions, so nothing
  // rounds. Both sides take p to (2.5, 6.25) and then to (17.375, -21.5).
  EXPECT_EQ(AffineFunction2D::compose(scaleSkew, shiftThenRotate).apply(p),
            scaleSkew.apply(shiftThenRotate.apply(p)));
  EXPECT_EQ(AffineFunction2D::compose(AffineFunction2D{}, scaleSkew), scaleSkew);
  EXPECT_EQ(AffineFunction2D::compose(scaleSkew, AffineFunction2D{}), scaleSkew);
}

TEST(AffineFunction2D, InverseUndoesTheMap) {
  const AffineFunction2D map{3.0, -4.0, 2.0, 0.0, 0.0, 4.0};
  const std::optional<AffineFunction2D> inverse = map.inverse();
  ASSERT_TRUE(inverse.has_value());
  // The linear part inverts to 1/2 and 1/4, and the translation becomes the negated old one run
  // through it: -3 / 2 = -1.5 and 4 / 4 = 1.
  EXPECT_EQ(*inverse, (AffineFunction2D{-1.5, 1.0, 0.5, 0.0, 0.0, 0.25}));
  EXPECT_EQ(inverse->apply(map.apply({7.0, -9.0})), (Vec2{7.0, -9.0}));
}

TEST(AffineFunction2D, InverseNeedsAFiniteDeterminantAbove1e18) {
  struct Case {
    const char* name;
    AffineFunction2D map;
    bool invertible;
  };
  // The limit applies to the magnitude of the determinant and is strict, so 1e-18 itself is
  // refused while a mirror with determinant -1 passes. Scaling both axes by 1e-10 is refused as
  // well, because the product 1e-20 is what counts. In the case "infinite times zero" the
  // determinant is 1 - inf * 0, which is NaN.
  const Case cases[] = {
      {"determinant 1e-18", {0.0, 0.0, 1e-18, 0.0, 0.0, 1.0}, false},
      {"determinant -1e-18", {0.0, 0.0, -1e-18, 0.0, 0.0, 1.0}, false},
      {"determinant 2e-18", {0.0, 0.0, 2e-18, 0.0, 0.0, 1.0}, true},
      {"scale 1e-10 on both axes", {0.0, 0.0, 1e-10, 0.0, 0.0, 1e-10}, false},
      {"singular", {1.0, 2.0, 1.0, 2.0, 2.0, 4.0}, false},
      {"infinite coefficient", {0.0, 0.0, kInf, 0.0, 0.0, 1.0}, false},
      {"infinite times zero", {0.0, 0.0, 1.0, 0.0, kInf, 1.0}, false},
      {"mirror", {0.0, 0.0, -1.0, 0.0, 0.0, 1.0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.map.inverse().has_value(), c.invertible);
  }
}

TEST(AffineFunction2D, FromMatrix3TakesTheTopTwoRows) {
  Matrix3 matrix;
  matrix.m[0][0] = 1.0;
  matrix.m[0][1] = 2.0;
  matrix.m[0][2] = 3.0;
  matrix.m[1][0] = 4.0;
  matrix.m[1][1] = 5.0;
  matrix.m[1][2] = 6.0;
  matrix.m[2][0] = 99.0;  // the bottom row is ignored
  // Matrix3 is indexed by row and then column with the translation in column 2, whereas
  // AffineFunction2D lists the translation first and then the columns. Hence 3 and 6 lead,
  // followed by 1, 4 and 2, 5.
  EXPECT_EQ(AffineFunction2D::fromMatrix3(matrix),
            (AffineFunction2D{3.0, 6.0, 1.0, 4.0, 2.0, 5.0}));
  EXPECT_EQ(AffineFunction2D::fromMatrix3(Matrix3::translation({7.0, -8.0})),
            AffineFunction2D::translation({7.0, -8.0}));
  EXPECT_EQ(AffineFunction2D::translation({7.0, -8.0}).apply({1.0, 1.0}), (Vec2{8.0, -7.0}));
}

TEST(Matrix3, BuildersMapAboutTheirBasePoint) {
  struct Case {
    const char* name;
    Matrix3 matrix;
    Vec2 from;
    Vec2 to;
  };
  // Each builder acts on the offset from the base. For the scaling by 0.5 about (4, 0), the point
  // (0, 2) has offset (-4, 2), which halves to (-2, 1) and lands on (2, 1).
  const Case cases[] = {
      {"rotation by pi/2 about (1, 0)",
       Matrix3::rotationAbout({1, 0}, std::numbers::pi / 2),
       {2, 0},
       {1, 1}},
      {"rotation keeps its base", Matrix3::rotationAbout({3, -4}, 1.234), {3, -4}, {3, -4}},
      {"rotation by pi about the origin",
       Matrix3::rotationAbout({0, 0}, std::numbers::pi),
       {2, 1},
       {-2, -1}},
      {"scaling by 2 about (1, 1)", Matrix3::scalingAbout({1, 1}, 2), {2, 2}, {3, 3}},
      {"scaling by 0.5 about (4, 0)", Matrix3::scalingAbout({4, 0}, 0.5), {0, 2}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 mapped = c.matrix.apply(c.from);
    // A tolerance is needed because the cosine of pi / 2 as a double is about 6e-17, not 0. The
    // bottom row involves no trigonometry and is compared exactly.
    EXPECT_NEAR(mapped.x, c.to.x, 1e-12);
    EXPECT_NEAR(mapped.y, c.to.y, 1e-12);
    EXPECT_EQ(c.matrix.m[2][0], 0.0);
    EXPECT_EQ(c.matrix.m[2][1], 0.0);
    EXPECT_EQ(c.matrix.m[2][2], 1.0);
  }
}

TEST(Matrix3, ApplyIgnoresTheBottomRow) {
  Matrix3 matrix = Matrix3::translation({5, 6});
  matrix.m[0][0] = 2.0;
  matrix.m[1][0] = 1.0;
  matrix.m[2][0] = 7.0;  // no projective division
  matrix.m[2][2] = 3.0;
  // x is 2 * 1 + 5 and y is 1 * 1 + 1 * 2 + 6. Dividing by the bottom row's 7 * 1 + 3 = 10 would
  // give (0.7, 0.9) instead.
  EXPECT_EQ(matrix.apply({1, 2}), (Vec2{7, 9}));
}

}  // namespace
}  // namespace kv
