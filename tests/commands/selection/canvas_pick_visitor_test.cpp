// The running best of a click that picks one entity: chain distances, the exclusive tolerance
// and ties settled by id whatever the order of the offers.
#include "commands/selection/canvas_pick_visitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv::ui {
namespace {

// Offers chains of points or ready distances to a visitor and checks which id and distance it
// keeps. The tolerance given at construction is the first distance to beat, and an accepted offer
// becomes the bar for the next one.
TEST(CanvasPickVisitor, MeasuresToTheChainOfPoints) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool closed;
    double distance;  // from (5, -2)
  };
  const double kNone = std::numeric_limits<double>::infinity();
  // From (5, -2) the open square is nearest at its corners (0, 0) and (10, 0), hypot(5, 2) away.
  // Closing it adds the side along y = 0, just 2 away.
  const Case cases[] = {
      {"open square misses its closing side",
       {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
       false,
       std::hypot(5.0, 2.0)},
      {"closed square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true, 2.0},
      {"past the end of a segment", {{8, 0}, {20, 0}}, false, std::hypot(3.0, 2.0)},
      {"two points are not closed back", {{0, 0}, {10, 0}}, true, 2.0},
      {"a vanishing segment is its first point", {{5, 1 + 1e-10}, {5, 1}}, false, 3.0 + 1e-10},
      {"one point is never hit", {{5, -2}}, false, kNone},
      {"no points", {}, true, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasPickVisitor visitor({5, -2}, 100.0);
    const bool taken = visitor.visitPoints(7, c.points, c.closed);
    EXPECT_EQ(taken, c.distance != kNone);
    EXPECT_EQ(visitor.result(), taken ? 7u : 0u);
    EXPECT_DOUBLE_EQ(visitor.bestDistance(), taken ? c.distance : 100.0);
  }
}

TEST(CanvasPickVisitor, TheToleranceIsExclusiveAndTiesGoToTheLowerId) {
  CanvasPickVisitor visitor({0, 0}, 2.0);
  EXPECT_FALSE(visitor.visitDistance(3, 2.0));  // exactly the tolerance away
  EXPECT_EQ(visitor.result(), 0u);
  EXPECT_TRUE(visitor.visitDistance(9, 1.5));
  EXPECT_FALSE(visitor.visitDistance(12, 1.5));
  EXPECT_TRUE(visitor.visitDistance(4, 1.5));
  EXPECT_FALSE(visitor.visitDistance(2, 1.6));
  // Asking does not change the running best: id 1 would win the tie at 1.5, yet the result below
  // is still 4.
  EXPECT_TRUE(visitor.improves(1, 1.5));
  EXPECT_FALSE(visitor.improves(5, 1.5));
  EXPECT_EQ(visitor.result(), 4u);
  EXPECT_EQ(visitor.bestDistance(), 1.5);
}

}  // namespace
}  // namespace kv::ui
