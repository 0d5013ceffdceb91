/*
 * Checks what a fresh RulerState holds and that clearing the guides resets a drag along with the
 * list.
 */
#include "app/shell/ruler_state.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

TEST(RulerState, StartsHiddenInMillimetresWithEveryTickLevel) {
  const RulerState rulers;
  EXPECT_FALSE(rulers.isVisible());
  EXPECT_TRUE(rulers.guides().empty());
  EXPECT_TRUE(rulers.tick100 && rulers.tick1000 && rulers.tick10000);
  EXPECT_EQ(rulers.unit, 0);
}

TEST(RulerState, ClearGuidesAlsoEndsAGuideDrag) {
  RulerState rulers;
  rulers.guideList = {{1, {10.0, 0.0}, {0.0, 1.0}, 0, 0.0}, {2, {0.0, -2.5}, {1.0, 0.0}, 1, 0.0}};
  // Set before clearGuides, so the last check depends on the drag being reset too.
  rulers.guideDrag.protractor.active = 1;
  rulers.clearGuides();
  EXPECT_TRUE(rulers.guides().empty());
  EXPECT_FALSE(rulers.isGuideDragActive());
}

}  // namespace
}  // namespace kv::ui
