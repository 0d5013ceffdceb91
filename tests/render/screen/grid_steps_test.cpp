// The 1-2-5 grid steps and the polar angle steps.
#include "render/screen/grid_steps.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv::render {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

TEST(GridSteps, NextNiceGridStep) {
  struct Case {
    double base, current, expected;
  };
  const Case cases[] = {
      {1, 1, 2},
      {1, 2, 5},
      {1, 5, 10},
      {1, 7, 10},
      {1, 10, 20},
      {1, 15, 20},
      {1, 99, 100},
      {2, 1, 2},
      {0, 150, 200},
      {1e8, 6e8, 1e9},
      {kNaN, 1, 100},
      {-5, 100, 200},
      {1, kNaN, 1},
      {1, kInf, 1},
      {1e-3, 0.1, 0.2},
      // Error just under a 1-2-5 mark still moves on rather than repeating the mark.
      {0.1, 0.19999999999999998, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "base " << c.base << " current " << c.current);
    EXPECT_DOUBLE_EQ(nextNiceGridStep(c.base, c.current), c.expected);
  }
}

TEST(GridSteps, AdaptiveGridSpacing) {
  struct Case {
    double base, pixelsPerUnit, minGap, minStep, expected;
  };
  const Case cases[] = {
      {1, 0.5, 12, 1, 50},
      {1, 12, 12, 1, 1},
      {1, 11.9, 12, 1, 2},
      {0.001, 100, 12, 0.001, 0.2},
      // The minimum step is clamped to 1e-4 and the search is skipped without a zoom.
      {1e-6, 0, 12, 1e-6, 1e-4},
      {1e-6, 1, 0, 1e-6, 1e-4},
      {0, kNaN, 12, 1, 100},
      {5e9, 1, 12, 1, 1e9},
      // A tiny zoom stops at the ceiling instead of spinning.
      {1, 1e-300, 12, 1, 1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "base " << c.base << " ppu " << c.pixelsPerUnit);
    EXPECT_DOUBLE_EQ(adaptiveGridSpacing(c.base, c.pixelsPerUnit, c.minGap, c.minStep), c.expected);
  }
}

TEST(GridSteps, AdaptivePolarStep) {
  struct Case {
    double increment, maxTicks, expected;
  };
  const Case cases[] = {
      {15, 72, 15}, {1, 72, 5},  {1, 10, 40}, {0.05, 72, 8},  {200, 72, 180},
      {1, 2, 180},  {15, 1, 15}, {1, 1, 5},   {kNaN, 72, 15}, {-3, 72, 15},
      {1, kNaN, 5}, {1, 36, 10}, {1, 4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "increment " << c.increment << " ticks " << c.maxTicks);
    EXPECT_DOUBLE_EQ(adaptivePolarStep(c.increment, c.maxTicks), c.expected);
  }
}

}  // namespace
}  // namespace kv::render
