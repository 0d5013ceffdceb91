#include "core/blocks/attribute_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace kv {
namespace {

// The definition's text stands at (1, 0), upright, 2 high; the attribute of an instance placed
// by `insert` says where and how its value stands in the owner's coordinates. insert(T(p)) must
// put the definition's anchor on the attribute's and map the definition's baseline and up
// direction onto the attribute's, as long as the heights and width factors ask.
TEST(AttributePlacement, PutsTheDefinitionTextWhereTheAttributeStands) {
  const double quarter = std::numbers::pi / 2;
  const struct {
    const char* name;
    AffineFunction2D insert;
    TextPlacement attribute;
    Vec2 baseline;  // the image of the definition's baseline direction in the owner
    Vec2 up;
  } cases[] = {
      {"moved, twice as high", {10, 20, 1, 0, 0, 1}, {{15, 25}, 0.0, 4.0}, {2, 0}, {0, 2}},
      {"turned a quarter", {0, 0, 1, 0, 0, 1}, {{3, 3}, quarter, 2.0}, {0, 1}, {-1, 0}},
      {"half as wide", {0, 0, 1, 0, 0, 1}, {{3, 3}, 0.0, 2.0, 0.5}, {0.5, 0}, {0, 1}},
      // The attribute says how its value stands in the owner, whatever the instance's stretch.
      {"half as wide, in an instance stretched upwards",
       {0, 0, 1, 0, 0, 2},
       {{3, 3}, 0.0, 2.0, 0.5},
       {0.5, 0},
       {0, 1}},
      {"a width factor that is not positive counts as 1",
       {0, 0, 1, 0, 0, 1},
       {{3, 3}, 0.0, 2.0, -1.0},
       {1, 0},
       {0, 1}},
  };
  const TextPlacement definition{{1, 0}, 0.0, 2.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AffineFunction2D> t = attributePlacement(c.insert, definition, c.attribute);
    ASSERT_TRUE(t);
    const AffineFunction2D placed = AffineFunction2D::compose(c.insert, *t);
    const Vec2 anchor = placed.apply(definition.position);
    EXPECT_NEAR(anchor.x, c.attribute.position.x, 1e-12);
    EXPECT_NEAR(anchor.y, c.attribute.position.y, 1e-12);
    const Vec2 baseline = placed.applyLinear({1, 0});
    const Vec2 up = placed.applyLinear({0, 1});
    EXPECT_NEAR(baseline.x, c.baseline.x, 1e-12);
    EXPECT_NEAR(baseline.y, c.baseline.y, 1e-12);
    EXPECT_NEAR(up.x, c.up.x, 1e-12);
    EXPECT_NEAR(up.y, c.up.y, 1e-12);
  }
}

TEST(AttributePlacement, RefusesWhatCannotBePlaced) {
  const TextPlacement attribute{{0, 0}, 0.0, 1.0};
  EXPECT_FALSE(attributePlacement({0, 0, 1, 0, 0, 1}, {{0, 0}, 0.0, 0.0}, attribute));
  EXPECT_FALSE(attributePlacement({0, 0, 0, 0, 0, 0}, {{0, 0}, 0.0, 1.0}, attribute));
  EXPECT_FALSE(attributePlacement({0, 0, 1, 0, 0, 1}, {{0, 0}, 0.0, 1.0}, {{0, 0}, 0.0, -1.0}));
}

}  // namespace
}  // namespace kv
