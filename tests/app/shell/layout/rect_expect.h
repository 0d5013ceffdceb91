// Comparing layout rectangles to the figures worked out by hand, to a thousandth of a unit.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/layout/ribbon_geometry.h"
#include "platform/gfx/canvas_shapes.h"

namespace kv::ui::testing {

// Doubles, so the hand-worked figures and the float edges of a canvas rectangle both fit in braces
// without a narrowing conversion.
struct Box {
  double left, top, right, bottom;
};

template <typename Rect>
::testing::AssertionResult rectNear(const Rect& actual, Box expected, double tolerance = 1e-3) {
  // Each edge is checked alone and the limit itself passes. A NaN edge makes its comparison false,
  // so it is reported as a mismatch.
  const bool near = std::abs(actual.left - expected.left) <= tolerance &&
                    std::abs(actual.top - expected.top) <= tolerance &&
                    std::abs(actual.right - expected.right) <= tolerance &&
                    std::abs(actual.bottom - expected.bottom) <= tolerance;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
         << actual.bottom << ") != (" << expected.left << ", " << expected.top << ", "
         << expected.right << ", " << expected.bottom << ")";
}

}  // namespace kv::ui::testing
