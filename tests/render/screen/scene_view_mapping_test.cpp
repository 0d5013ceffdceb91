// The view mapping of a scene frame: the offset is rounded to float before the canvas centre is
// added, and the view box covers the canvas corners.
#include "render/screen/scene_view_mapping.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

TEST(SceneViewMapping, RoundsTheScaledOffsetToFloatBeforeAddingTheCanvasCentre) {
  const struct {
    const char* name;
    platform::CanvasRect canvas;
    Vec2 centre;
    double scale;
    Vec2 point;
    platform::CanvasPoint screen;
  } cases[] = {
      {"y up", {0, 0, 200, 100}, {0, 0}, 2.0, {10, 10}, {120, 30}},
      // 2^24 + 1 is no float: it becomes 2^24 before the half is added, and the sum stays
      // 2^24 (adding in double would round to 2^24 + 2).
      {"offset rounded first", {0, 0, 1, 1}, {0, 0}, 1.0, {16777217.0, 0}, {16777216.0f, 0.5f}},
      {"tiny offsets survive", {0, 0, 0, 0}, {1e9, 0}, 1.0, {1e9 + 0.25, 0}, {0.25f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneViewMapping mapping(c.canvas, c.centre, c.scale);
    const platform::CanvasPoint s = mapping.toScreen(c.point);
    EXPECT_EQ(s.x, c.screen.x);
    EXPECT_EQ(s.y, c.screen.y);
  }
}

TEST(SceneViewMapping, MapsBackAndBoundsTheCanvas) {
  const platform::CanvasRect canvas{10, 20, 210, 120};
  const SceneViewMapping mapping(canvas, {5, -5}, 4.0);
  const Vec2 world = mapping.toWorld({110, 70});
  EXPECT_EQ(world, (Vec2{5, -5}));
  EXPECT_EQ(mapping.toWorld({114, 66}), (Vec2{6, -4}));
  EXPECT_EQ(mapping.viewBox(canvas), (Aabb2{-20, -17.5, 30, 7.5}));
}

}  // namespace
}  // namespace kv::ui
