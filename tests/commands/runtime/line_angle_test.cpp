// The acute angle between two lines.
#include "commands/runtime/line_angle.h"

#include <gtest/gtest.h>

#include "core/store/geometry_store.h"

namespace kv {
namespace {

// Measures lines by direction alone, wherever they lie, and folds the result into 0 to 90 degrees:
// steep points at 135 degrees and reads 45, west points at 180 and reads 0.
TEST(AngleBetweenLines, FoldsToTheAcuteAngle) {
  GeometryStore store;
  const auto add = [&](Vec2 a, Vec2 b) { return store.addLine(a, b, EntityStyle{}); };
  const std::uint64_t east = add({0, 0}, {1, 0});
  const std::uint64_t north = add({5, 5}, {5, 9});
  const std::uint64_t west = add({3, 3}, {1, 3});
  const std::uint64_t steep = add({0, 0}, {-1, 1});
  EXPECT_DOUBLE_EQ(*angleBetweenLines(store, east, north), 90.0);
  EXPECT_DOUBLE_EQ(*angleBetweenLines(store, east, west), 0.0);
  EXPECT_NEAR(*angleBetweenLines(store, east, steep), 45.0, 1e-12);
  // An id that names no line gives an empty result.
  EXPECT_FALSE(angleBetweenLines(store, east, 999).has_value());
}

}  // namespace
}  // namespace kv
