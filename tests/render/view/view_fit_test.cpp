// Fitting a box into a viewport: clamps, degenerate boxes and refused input.
#include "render/view/view_fit.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// The expected scale is the fill times the smaller of the width and height ratios, then limited.
// The 200 by 50 box in a 1000 by 1000 view gives min(5, 20) = 5; the 10 by 400 box gives 0.5 *
// min(100, 2) = 1.
TEST(FitViewToBounds, ScalesAndCentresValidBoxes) {
  struct Case {
    const char* name;
    Aabb2 box;
    double width, height, fill;
    Vec2 centre;
    double scale;
  };
  const Case cases[] = {
      // A point counts as a one-unit box: 0.9 * 600 / 1.
      {"point", {5, 5, 5, 5}, 800, 600, 0.9, {5, 5}, 540},
      {"fill below range acts as 0.05", {5, 5, 5, 5}, 800, 600, 0.01, {5, 5}, 30},
      {"fill above range acts as 1", {5, 5, 5, 5}, 800, 600, 2.0, {5, 5}, 600},
      {"scale capped at 10000", {0, 0, 1, 1}, 20000, 20000, 1.0, {0.5, 0.5}, 10000},
      {"narrower side decides", {-100, 0, 100, 50}, 1000, 1000, 1.0, {0, 25}, 5},
      {"taller box", {0, 0, 10, 400}, 1000, 800, 0.5, {5, 200}, 1},
      {"huge box floors at 1e-12", {-1e300, -1e300, 1e300, 1e300}, 100, 100, 1.0, {0, 0}, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewFit fit = fitViewToBounds(c.box, c.width, c.height, c.fill);
    EXPECT_EQ(fit.valid, 1);
    EXPECT_DOUBLE_EQ(fit.centre.x, c.centre.x);
    EXPECT_DOUBLE_EQ(fit.centre.y, c.centre.y);
    // Equality here allows four units in the last place, so rounding in a product such as 0.9 *
    // 600 does not fail a case.
    EXPECT_DOUBLE_EQ(fit.scale, c.scale);
  }
}

// The fill stays at 0.9 throughout, so a refusal can only come from the box or the viewport.
TEST(FitViewToBounds, RefusesInvalidInput) {
  struct Case {
    const char* name;
    Aabb2 box;
    double width, height;
  };
  const Case cases[] = {
      {"empty box", Aabb2::empty(), 800, 600},
      {"inverted box", {1, 0, 0, 1}, 800, 600},
      {"NaN coordinate", {0, 0, kNaN, 1}, 800, 600},
      {"infinite coordinate", {-kInf, 0, 1, 1}, 800, 600},
      {"zero width", {0, 0, 1, 1}, 0, 600},
      {"negative height", {0, 0, 1, 1}, 800, -1},
      {"NaN viewport", {0, 0, 1, 1}, kNaN, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitViewToBounds(c.box, c.width, c.height, 0.9).valid, 0);
  }
}

// With a fill of 1 the scale would be 100 / 10 = 10. The expected 0.5 is 10 * 0.05, so a NaN fill
// acts as the lower limit instead of spreading into the scale.
TEST(FitViewToBounds, NaNFillStillGivesFiniteScale) {
  const ViewFit fit = fitViewToBounds({0, 0, 10, 10}, 100, 100, kNaN);
  EXPECT_EQ(fit.valid, 1);
  EXPECT_DOUBLE_EQ(fit.scale, 0.5);
}

}  // namespace
}  // namespace kv
