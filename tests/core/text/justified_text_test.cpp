/*
 * Checks where justifiedTextPlacement starts the baseline of a text that is justified by a second
 * point. Each table row pairs a horizontal and a vertical code with the expected start, height,
 * rotation and width factor, or with no placement when the first point stands or the input is
 * refused.
 */
#include "core/text/justified_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "core/text/text_block_lines.h"

namespace kv {
namespace {

// A text of height 2 and four characters (estimated 2 * 4 character widths wide), first point
// (10, 20), justified by the point (100, 50).
TEST(JustifiedText, PlacesTheTextByTheStartOfItsBaseline) {
  constexpr double kWidth = kTextCharacterWidth * 2 * 4;
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // The two points differ by (90, 30), so the span is about 94.87 and its angle about 0.322
  // radians.
  const double span = std::hypot(90.0, 30.0);
  const double spanAngle = std::atan2(30.0, 90.0);
  // Rows are filled by position and the defaults describe the plain case, so a row spells out
  // values only up to the last one it changes. Reordering these fields would silently shift the
  // rows.
  struct Case {
    const char* name;
    std::int32_t horizontal;
    std::int32_t vertical;
    std::optional<TextBaseline> placement;
    double rotation = 0.0;
    double widthFactor = 1.0;
    double height = 2.0;
    const char* text = "abcd";
  };
  // At height 2, top puts the baseline 2 lower at 48, middle 1 lower at 49, and bottom a quarter
  // height higher at 50.5. Horizontal code 4 centres vertically even when its vertical code says
  // top. The offset turns with the text: right top is (-kWidth, -2), which a quarter turn left
  // makes (2, -kWidth), hence the start (102, 50 - kWidth). Aligned text solves for the height and
  // keeps the width factor; fitted text keeps the height and solves for the factor, so the
  // rotation 1.0 and the factor 20 given there have no effect.
  const Case cases[] = {
      {"left on the baseline: the first point", 0, 0, std::nullopt},
      {"centre", 1, 0, TextBaseline{{100 - kWidth / 2, 50}, 2, 0}},
      {"right", 2, 0, TextBaseline{{100 - kWidth, 50}, 2, 0}},
      {"middle: centred both ways", 4, 3, TextBaseline{{100 - kWidth / 2, 49}, 2, 0}},
      {"left bottom: above the descenders", 0, 1, TextBaseline{{100, 50.5}, 2, 0}},
      {"left middle", 0, 2, TextBaseline{{100, 49}, 2, 0}},
      {"right top", 2, 3, TextBaseline{{100 - kWidth, 48}, 2, 0}},
      {"wide letters", 2, 0, TextBaseline{{100 - 2 * kWidth, 50}, 2, 0, 2.0}, 0.0, 2.0},
      {"width factor not positive counts as one", 2, 0, TextBaseline{{100 - kWidth, 50}, 2, 0}, 0.0,
       -1.0},
      {"turned a quarter left", 2, 3, TextBaseline{{102, 50 - kWidth}, 2, std::numbers::pi / 2},
       std::numbers::pi / 2},
      {"aligned: spans the two points at the height that fits, letters as wide as they were", 3, 2,
       TextBaseline{{10, 20}, span / (kTextCharacterWidth * 4 * 0.5), spanAngle, 0.5}, 0.0, 0.5},
      {"fitted: its own height, widened to span the two points", 5, 0,
       TextBaseline{{10, 20}, 2, spanAngle, span / kWidth}, 1.0},
      {"fitted: its own height, narrowed to span the two points", 5, 0,
       TextBaseline{{10, 20}, 2, spanAngle, span / kWidth}, 0.0, 20.0},
      // A line toggle draws nothing, and the text is as wide as its drawn letters.
      {"percent codes measured as drawn", 2, 0, TextBaseline{{100 - kWidth, 50}, 2, 0}, 0.0, 1.0,
       2.0, "%%uab%%Ucd"},
      {"unknown horizontal", 6, 0, std::nullopt},
      {"unknown vertical", 1, 4, std::nullopt},
      {"negative value", -1, 0, std::nullopt},
      {"height not positive", 1, 0, std::nullopt, 0.0, 1.0, 0.0},
      {"height not finite", 1, 0, std::nullopt, 0.0, 1.0, kNan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TextBaseline> placement =
        justifiedTextPlacement({.horizontal = c.horizontal,
                                .vertical = c.vertical,
                                .firstPoint = {10, 20},
                                .alignmentPoint = {100, 50},
                                .height = c.height,
                                .rotation = c.rotation,
                                .widthFactor = c.widthFactor,
                                .text = c.text});
    // A mismatch has to end the test here, because the comparisons below dereference both
    // optionals.
    ASSERT_EQ(placement.has_value(), c.placement.has_value());
    if (!placement) continue;
    EXPECT_NEAR(placement->start.x, c.placement->start.x, 1e-9);
    EXPECT_NEAR(placement->start.y, c.placement->start.y, 1e-9);
    EXPECT_NEAR(placement->height, c.placement->height, 1e-9);
    EXPECT_NEAR(placement->rotation, c.placement->rotation, 1e-12);
    EXPECT_NEAR(placement->widthFactor, c.placement->widthFactor, 1e-9);
  }
}

// Aligned and fitted texts need two distinct points for their direction.
TEST(JustifiedText, AnAlignedTextOnOnePointKeepsItsFirstPoint) {
  // Equal points leave a span of zero and no direction, so both codes must give no placement.
  for (const std::int32_t horizontal : {3, 5}) {
    EXPECT_FALSE(justifiedTextPlacement({.horizontal = horizontal,
                                         .firstPoint = {4, 4},
                                         .alignmentPoint = {4, 4},
                                         .height = 1,
                                         .text = "ab"}));
  }
}

}  // namespace
}  // namespace kv
