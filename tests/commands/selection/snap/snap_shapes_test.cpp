// The midpoint of a bulged segment and the snap box of a text.
#include "commands/selection/snap/snap_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/store/entity_records.h"
#include "core/text/text_block_lines.h"

namespace kv {
namespace {

void expectSamePoint(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(BulgeSegmentMidpoint, LiesOnTheArc) {
  // A half circle clockwise below the chord, counter-clockwise above it.
  expectSamePoint(bulgeSegmentMidpoint({0, 0}, 1.0, {2, 0}), {1, -1});
  expectSamePoint(bulgeSegmentMidpoint({0, 0}, -1.0, {2, 0}), {1, 1});
  // A quarter arc: bulge tan(pi/8); its middle sits 1 - cos(pi/4) of the radius off the chord.
  const double bulge = std::tan(std::numbers::pi / 8);
  const Vec2 mid = bulgeSegmentMidpoint({1, 0}, bulge, {0, 1});
  expectSamePoint(mid, {std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4)});
}

TEST(BulgeSegmentMidpoint, StraightAndEmptySegments) {
  expectSamePoint(bulgeSegmentMidpoint({0, 0}, 0.0, {4, 2}), {2, 1});
  expectSamePoint(bulgeSegmentMidpoint({0, 0}, 1e-13, {4, 2}), {2, 1});
  EXPECT_EQ(bulgeSegmentMidpoint({3, 3}, 1.0, {3, 3 + 1e-10}), (Vec2{3, 3}));
}

TEST(TextSnapBox, EstimatesTheBlockFromItsLongestLine) {
  TextRecord text;
  text.position = {10, 20};
  text.text = "AB";
  text.height = 2.5;
  std::array<Vec2, 4> box = textSnapBox(text);
  expectSamePoint(box[0], {10, 20});
  expectSamePoint(box[1], {10, 22.5});
  expectSamePoint(box[2], {10 + 2.5 * 2 * kTextCharacterWidth, 22.5});
  expectSamePoint(box[3], {10 + 2.5 * 2 * kTextCharacterWidth, 20});

  // Three lines at 1.5 pitch, a width factor of 2, turned a quarter.
  text.text = "A\nBCD\n";
  text.lineSpacing = 1.5;
  text.slant.widthFactor = 2.0;
  text.rotation = std::numbers::pi / 2;
  box = textSnapBox(text);
  const double width = 2.5 * kTextCharacterWidth * 2.0 * 3.0;
  const double height = (2 * 1.5 + 1.0) * 2.5;
  expectSamePoint(box[1], {10 - height, 20});
  expectSamePoint(box[2], {10 - height, 20 + width});
  expectSamePoint(box[3], {10, 20 + width});

  // An explicit width wins; an unusable width factor reads as 1.
  text.boxWidth = 7.0;
  text.rotation = 0.0;
  EXPECT_NEAR(textSnapBox(text)[3].x, 17.0, 1e-12);
  text.boxWidth = 0.0;
  text.text = "AB";
  text.slant.widthFactor = -1.0;
  EXPECT_NEAR(textSnapBox(text)[3].x, 10 + 2.5 * 2 * kTextCharacterWidth, 1e-12);
}

}  // namespace
}  // namespace kv
