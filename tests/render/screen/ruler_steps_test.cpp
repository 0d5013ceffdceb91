// Ruler tick grading, unit factors and tick steps.
#include "render/screen/ruler_steps.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv::ui {
namespace {

using kv::test::kNaN;

// The sign does not count, zero gets the top level, and 10000.000000005 still grades as 10000
// despite its rounding error.
TEST(RulerSteps, TickLevels) {
  const std::pair<double, int> cases[] = {
      {20000, 3}, {3000, 2}, {700, 1}, {50, 0}, {0, 3}, {-1000, 2}, {10000.000000005, 3}, {kNaN, 0},
  };
  for (const auto& [value, level] : cases)
    EXPECT_EQ(rulerTickLevel(value), level) << value;
}

TEST(RulerSteps, NearMultipleToleratesAbsoluteErrorForSmallSteps) {
  EXPECT_TRUE(isNearMultiple(0.3 + 5e-9, 0.1));
  EXPECT_FALSE(isNearMultiple(0.3 + 5e-8, 0.1));
  EXPECT_FALSE(isNearMultiple(1.0, 0.0));
  EXPECT_FALSE(isNearMultiple(std::numeric_limits<double>::infinity(), 1.0));
}

TEST(RulerSteps, MillimetresPerUnitReadsTheLowByte) {
  EXPECT_DOUBLE_EQ(millimetresPerUnit(1), 10);
  EXPECT_DOUBLE_EQ(millimetresPerUnit(2), 1000);
  EXPECT_DOUBLE_EQ(millimetresPerUnit(3), 25.4);
  EXPECT_DOUBLE_EQ(millimetresPerUnit(4), 304.8);
  EXPECT_DOUBLE_EQ(millimetresPerUnit(0), 1);
  // The cast cuts 259 to 3 before the call, so the result equals that of code 3.
  EXPECT_DOUBLE_EQ(millimetresPerUnit(static_cast<std::uint8_t>(259)), 25.4);
}

TEST(RulerSteps, TickSteps) {
  // At 1 px/mm, 11 px is 0.43 inch, so the minor step is 0.5 inch or 12.7 mm; 78 px is 3.07
  // inches, so the major step is 5 inches or 127 mm.
  const RulerTickSteps inches = rulerTickSteps(1.0, 3, 11, 78);
  EXPECT_DOUBLE_EQ(inches.minorMm, 12.7);
  EXPECT_DOUBLE_EQ(inches.majorMm, 127);
  EXPECT_DOUBLE_EQ(inches.minorUnits, 0.5);
  EXPECT_DOUBLE_EQ(inches.majorUnits, 5);
  // Millimetres at 3 px/mm: 11 px wants 3.67 mm, so 5 mm minor and a 50 mm (150 px) major.
  const RulerTickSteps mm = rulerTickSteps(3.0, 0, 11, 78);
  EXPECT_DOUBLE_EQ(mm.minorMm, 5);
  EXPECT_DOUBLE_EQ(mm.majorMm, 50);
  // An unusable scale gives zero in all four fields, so a caller must check for zero before
  // advancing by a step.
  for (const double pixelsPerMm : {kNaN, 1e-13, 2e15, 0.0, -1.0}) {
    const RulerTickSteps none = rulerTickSteps(pixelsPerMm, 0, 11, 78);
    EXPECT_EQ(none.minorMm, 0) << pixelsPerMm;
    EXPECT_EQ(none.majorMm, 0);
    EXPECT_EQ(none.minorUnits, 0);
    EXPECT_EQ(none.majorUnits, 0);
  }
  // A minimum gap of zero pixels also gives no minor step, even at a valid scale.
  EXPECT_EQ(rulerTickSteps(1.0, 0, 0, 78).minorMm, 0);
}

}  // namespace
}  // namespace kv::ui
