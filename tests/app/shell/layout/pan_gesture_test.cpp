#include "app/shell/layout/pan_gesture.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

TEST(PanGesture, DeadZoneTellsAClickFromADrag) {
  struct Case {
    const char* name;
    int x, y;
    PanGestureEnd end;
  };
  const Case cases[] = {
      {"still", 100, 100, {false, 0, 0, true, false}},
      {"5 px", 105, 100, {false, 0, 0, true, false}},
      {"diagonal inside", 104, 104, {false, 0, 0, true, false}},  // 32 < 36
      {"6 px", 106, 100, {true, 6, 0, false, true}},
      {"6 px up", 100, 94, {true, 0, -6, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanGesture gesture;
    gesture.begin(100, 100);
    EXPECT_TRUE(gesture.isActive());
    EXPECT_EQ(gesture.end(c.x, c.y), c.end);
    EXPECT_FALSE(gesture.isActive());
  }
}

TEST(PanGesture, MovesReportStepsOnceOutsideTheDeadZone) {
  PanGesture gesture;
  gesture.begin(10, 10);
  EXPECT_EQ(gesture.move(13, 14), std::nullopt);  // 25 < 36
  EXPECT_FALSE(gesture.moved);
  EXPECT_EQ(gesture.move(16, 10), (PanStep{6, 0}));
  EXPECT_TRUE(gesture.moved);
  // Back inside the dead zone still moves: the step is since the last report.
  EXPECT_EQ(gesture.move(12, 11), (PanStep{-4, 1}));
  EXPECT_EQ(gesture.move(20, 30), (PanStep{8, 19}));
  // The end reports what is left since the last step, and it was a drag.
  EXPECT_EQ(gesture.end(20, 30), (PanGestureEnd{true, 0, 0, false, true}));
  EXPECT_EQ(gesture.move(40, 40), std::nullopt);
  EXPECT_EQ(gesture.end(40, 40), PanGestureEnd{});
}

TEST(PanGesture, CancelEndsWithoutAReport) {
  PanGesture gesture;
  EXPECT_EQ(gesture.move(50, 50), std::nullopt);  // never begun
  gesture.begin(0, 0);
  ASSERT_TRUE(gesture.move(30, 0).has_value());
  gesture.cancel();
  EXPECT_FALSE(gesture.isActive());
  EXPECT_FALSE(gesture.moved);
  EXPECT_EQ(gesture.move(60, 0), std::nullopt);
  EXPECT_EQ(gesture.end(60, 0), PanGestureEnd{});
}

// A square that no longer fits 32 bits still leaves the dead zone.
TEST(PanGesture, FarPointsCountAsADrag) {
  PanGesture gesture;
  gesture.begin(0, 0);
  EXPECT_EQ(gesture.move(100000, 0), (PanStep{100000, 0}));
  EXPECT_TRUE(gesture.moved);
}

}  // namespace
}  // namespace kv::ui
