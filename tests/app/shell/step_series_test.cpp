/*
 * Checks the functions that move a value to the next or previous entry of a series: decades, small
 * decimal sizes, angles and text heights. The first three run as tables of input and expected
 * output through expectSeries, while text heights also take a limit and are checked one by one. A
 * value between two entries goes to its neighbour in the direction of the step, and a finite value
 * past an end comes back to that end.
 */
#include "app/shell/step_series.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

struct StepCase {
  double in;
  double out;
};

void expectSeries(double (*step)(double), std::initializer_list<StepCase> cases) {
  for (const StepCase& c : cases)
    EXPECT_DOUBLE_EQ(step(c.in), c.out) << "from " << c.in;
}

TEST(StepSeries, DecadesUpAndDown) {
  expectSeries(stepUpDecade, {{100, 1000},
                              {150, 1000},
                              {1, 10},
                              {0.5, 1},
                              {1e9, 1e9},
                              {999.99, 1000},
                              {kNaN, 1},
                              {-kInf, 1}});
  expectSeries(stepDownDecade,
               {{1000, 100}, {150, 100}, {10, 1}, {1, 1}, {0.2, 1}, {1e12, 1e9}, {kNaN, 1}});
}

TEST(StepSeries, OneTwoFiveUpAndDown) {
  // Steps of 1, 2 and 5 hold below 1 only: from 1 the series goes by tens, so 1 steps up to 10.
  expectSeries(stepUp125, {{0.2, 0.5},
                           {0.5, 1},
                           {1, 10},
                           {0.1, 0.2},
                           {0.3, 0.5},
                           {0.7, 1},
                           {0.00005, 0.0001},
                           {kNaN, 0.0001}});
  // Infinity is not treated as a large value here; it gives the lowest entry, 0.0001.
  expectSeries(stepDown125, {{0.1, 0.05},
                             {0.05, 0.02},
                             {0.02, 0.01},
                             {0.0001, 0.0001},
                             {0.7, 0.5},
                             {100, 10},
                             {kInf, 0.0001}});
}

TEST(StepSeries, AnglesWalkTheTable) {
  // 12 is not an entry, so it goes up to 15 and down to 10; NaN gives 15 both ways.
  expectSeries(stepUpAngle, {{15, 30}, {90, 90}, {0, 1}, {12, 15}, {100, 90}, {kNaN, 15}});
  expectSeries(stepDownAngle, {{1, 1}, {30, 15}, {12, 10}, {200, 90}, {kNaN, 15}});
}

TEST(StepSeries, TextHeightsStepByOneBelowTwentyAndTenFromIt) {
  EXPECT_EQ(stepTextHeightUp(19, 1e8), 20);
  EXPECT_EQ(stepTextHeightUp(20, 1e8), 30);
  // 1e8 - 5 plus ten would pass the limit, so the result is held at 1e8.
  EXPECT_EQ(stepTextHeightUp(1e8 - 5, 1e8), 1e8);
  EXPECT_EQ(stepTextHeightUp(kNaN, 1e8), 2);
  // 20 already uses the step of ten on the way down, giving 10 and not 19.
  EXPECT_EQ(stepTextHeightDown(20, 1), 10);
  EXPECT_EQ(stepTextHeightDown(1.5, 1), 1);
  EXPECT_EQ(stepTextHeightDown(kNaN, 1), 1);
}

}  // namespace
}  // namespace kv
