// Dimension lines, arrowheads, anchors, text angles and the shown text of every dimension type.
#include "core/dimension/dimension_geometry.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "core/store/entity_records.h"
#include "core/text/text_block_lines.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

// Builds a record from the two measured points and p3, which places the dimension line. The types
// used here are 0 for rotated, 1 for aligned, 2 for angular, 3 for diameter and 4 for radius.
DimensionRecord linear(Vec2 p1, Vec2 p2, Vec2 p3, std::uint8_t type = 1) {
  DimensionRecord record;
  record.p1 = p1;
  record.p2 = p2;
  record.p3 = p3;
  record.dimensionType = type;
  return record;
}

// Compares points that come out of trigonometry or normalised directions, where exact equality
// would fail on the last bits.
void expectNear(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(DimensionGeometry, AlignedDimensionSegmentsInOrder) {
  DimensionRecord record = linear({0, 0}, {100, 0}, {50, 20});
  record.metadata.textGap = 0.5;
  // The extension lines leave a gap of 1 at the measured points and run 2 past the dimension line
  // at y = 20, so each goes from y = 1 to y = 22.
  record.metadata.extensionOffset = 1;
  record.metadata.extensionOverrun = 2;
  const auto geometry = buildDimensionGeometry(record);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->valid, 1);
  EXPECT_EQ(geometry->measured, 100.0);
  EXPECT_EQ(geometry->arrowSize, 2.5);
  ASSERT_EQ(geometry->segments.size(), 7u);
  // Kinds run parallel to segments: 1 is an extension line, 0 the dimension line and 2 an
  // arrowhead stroke. Later checks rely on this order when they pick a segment by its index.
  EXPECT_EQ(geometry->kinds, (std::vector<std::uint8_t>{1, 1, 0, 2, 2, 2, 2}));
  expectNear(geometry->segments[0].first, {0, 1});
  expectNear(geometry->segments[0].second, {0, 22});
  expectNear(geometry->segments[1].first, {100, 1});
  expectNear(geometry->segments[2].first, {0, 20});
  expectNear(geometry->segments[2].second, {100, 20});
  // Arrow at D1 points back into the dimension along +x, at D2 along -x.
  expectNear(geometry->segments[3].first, {0, 20});
  // Each stroke of the open arrowhead ends 0.24 of the arrow size to the side of the line, here
  // 0.24 * 2.5 = 0.6.
  expectNear(geometry->segments[3].second, {2.5, 20 + 0.6});
  expectNear(geometry->segments[4].second, {2.5, 20 - 0.6});
  expectNear(geometry->segments[5].first, {100, 20});
  expectNear(geometry->segments[5].second, {97.5, 20 - 0.6});
  // The text's middle stands above the line by the gap and half the height, the arrow size
  // standing in for the height the style does not give.
  expectNear(geometry->textAnchor, {50, 20 + 0.5 + 2.5 / 2});
  EXPECT_EQ(geometry->textAngle, 0.0);
}

// DIMTAD: 0 centres the text on the dimension line, 4 puts it below, every other placement (and
// none) above, clear of the line by the gap.
TEST(DimensionGeometry, TextMiddleStandsByTheVerticalPlacement) {
  struct Case {
    std::int32_t placement;
    double middleY;
  };
  for (const Case c : {Case{-1, 20 + 0.5 + 1}, Case{0, 20}, Case{1, 20 + 0.5 + 1},
                       Case{2, 20 + 0.5 + 1}, Case{4, 20 - 0.5 - 1}}) {
    SCOPED_TRACE(c.placement);
    DimensionRecord record = linear({0, 0}, {100, 0}, {50, 20});
    record.metadata.textGap = 0.5;
    record.metadata.textHeight = 2;
    // Option 0 holds the vertical placement. With a gap of 0.5 and half the height of 2, the
    // middle stands at 21.5 for placement 1 and at 18.5 for placement 4.
    record.metadata.sourceOptions[0] = c.placement;
    const auto geometry = buildDimensionGeometry(record);
    ASSERT_TRUE(geometry);
    expectNear(geometry->textAnchor, {50, c.middleY});
  }
}

TEST(DimensionGeometry, AutomaticArrowSizeIsClamped) {
  struct Case {
    double length;
    double arrow;
  };
  // Without a size of its own the arrow is a fortieth of the length, held between 0.25 and 120.
  // Length 5 would give 0.125 and is raised to 0.25; length 10000 would give 250 and is cut to
  // 120.
  for (const Case c : {Case{5, 0.25}, Case{100, 2.5}, Case{10000, 120}}) {
    SCOPED_TRACE(c.length);
    const auto geometry = buildDimensionGeometry(linear({0, 0}, {c.length, 0}, {0, 1}));
    ASSERT_TRUE(geometry);
    EXPECT_DOUBLE_EQ(geometry->arrowSize, c.arrow);
  }
  DimensionRecord fixed = linear({0, 0}, {100, 0}, {0, 1});
  // A size set on the record replaces the automatic one, which would be 2.5 for this length.
  fixed.metadata.arrowSize = 7;
  EXPECT_EQ(buildDimensionGeometry(fixed)->arrowSize, 7.0);
}

TEST(DimensionGeometry, SuppressionBits) {
  struct Case {
    std::int32_t flags;
    std::vector<std::uint8_t> kinds;
  };
  // Bits 1 and 2 drop the first and second half of the dimension line, bits 4 and 8 the two
  // extension lines. One suppressed half leaves a single shorter segment, so the kinds look the
  // same as with none suppressed; the arrowheads stay in each case.
  const Case cases[] = {
      {1 | 2, {1, 1, 2, 2, 2, 2}},
      {1, {1, 1, 0, 2, 2, 2, 2}},
      {4 | 8, {0, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DimensionRecord record = linear({0, 0}, {100, 0}, {50, 20});
    record.metadata.suppressFlags = c.flags;
    const auto geometry = buildDimensionGeometry(record);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->kinds, c.kinds);
  }
  // Only the first half suppressed: the line runs from the middle to D2.
  DimensionRecord record = linear({0, 0}, {100, 0}, {50, 20});
  record.metadata.suppressFlags = 1;
  // With both extension lines drawn, segment 2 is the dimension line. Its end on the suppressed
  // side moves to the midpoint at x = 50.
  expectNear(buildDimensionGeometry(record)->segments[2].first, {50, 20});
  record.metadata.suppressFlags = 2;
  expectNear(buildDimensionGeometry(record)->segments[2].second, {50, 20});
}

TEST(DimensionGeometry, RotatedDimensionMeasuresAlongItsAngle) {
  DimensionRecord record = linear({0, 0}, {30, 40}, {0, 60}, 0);
  // The measure is the offset from p1 to p2 projected on the dimension's direction. At 90 degrees
  // (30, 40) gives 40, not the straight distance of 50.
  record.angle = kPi / 2;
  const auto geometry = buildDimensionGeometry(record);
  ASSERT_TRUE(geometry);
  EXPECT_NEAR(geometry->measured, 40, 1e-9);
  EXPECT_NEAR(geometry->textAngle, kPi / 2, 1e-12);
}

TEST(DimensionGeometry, CoincidentOriginsAreValidWithoutSegments) {
  // Two equal points give no direction to draw along, yet the record is not refused: it yields a
  // measure of 0, the set arrow size and a text anchor at p3.
  DimensionRecord record = linear({5, 5}, {5, 5}, {9, 9});
  record.metadata.arrowSize = 3;
  const auto geometry = buildDimensionGeometry(record);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->valid, 1);
  EXPECT_TRUE(geometry->segments.empty());
  EXPECT_EQ(geometry->measured, 0.0);
  EXPECT_EQ(geometry->arrowSize, 3.0);
  EXPECT_EQ(geometry->textAnchor, (Vec2{9, 9}));
  // The stored text position wins over p3.
  record.hasSourcePoints = 1;
  record.sourcePoints[3] = {1, 2};
  EXPECT_EQ(buildDimensionGeometry(record)->textAnchor, (Vec2{1, 2}));
}

// A refused record gives no geometry and an empty text. Coincident points are accepted for an
// aligned dimension, but a diameter of 1e-13 or a radius of 0 is refused.
TEST(DimensionGeometry, InvalidRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    DimensionRecord record;
  };
  DimensionRecord badType = linear({0, 0}, {1, 0}, {0, 1});
  badType.dimensionType = 5;
  // Type 0 is chosen because a rotated dimension measures along its angle, so a NaN there would
  // spoil the result.
  DimensionRecord badAngle = linear({0, 0}, {1, 0}, {0, 1}, 0);
  badAngle.angle = nan;
  DimensionRecord badRotation = linear({0, 0}, {1, 0}, {0, 1});
  badRotation.metadata.hasTextRotation = 1;
  badRotation.metadata.textRotation = nan;
  const Case cases[] = {
      {"type above 4", badType},
      {"angle", badAngle},
      {"own rotation", badRotation},
      {"infinite length", linear({0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 1})},
      {"tiny diameter", linear({0, 0}, {1e-13, 0}, {0, 1}, 3)},
      {"zero radius", linear({0, 0}, {0, 0}, {0, 1}, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(buildDimensionGeometry(c.record));
    EXPECT_EQ(dimensionText(c.record, 2), "");
  }
}

TEST(DimensionGeometry, DiameterAndRadius) {
  // A diameter has no extension lines: one line and two arrowheads of two strokes make five
  // segments.
  const auto diameter = buildDimensionGeometry(linear({-5, 0}, {5, 0}, {0, 3}, 3));
  ASSERT_TRUE(diameter);
  EXPECT_EQ(diameter->segments.size(), 5u);
  EXPECT_EQ(diameter->kinds, (std::vector<std::uint8_t>{0, 2, 2, 2, 2}));
  EXPECT_EQ(diameter->measured, 10.0);
  EXPECT_EQ(diameter->textAnchor, (Vec2{0, 3}));
  const auto radius = buildDimensionGeometry(linear({0, 0}, {0, 5}, {1, 1}, 4));
  ASSERT_TRUE(radius);
  // One line and a single arrowhead of two strokes make three segments. Kinds stays empty for a
  // radius, so a reader cannot count on one entry for each segment.
  EXPECT_EQ(radius->segments.size(), 3u);
  EXPECT_TRUE(radius->kinds.empty());
  // The one arrow sits at p2 pointing back towards the centre.
  expectNear(radius->segments[1].first, {0, 5});
  EXPECT_LT(radius->segments[1].second.y, 5.0);
  EXPECT_NEAR(radius->textAngle, kPi / 2, 1e-12);
}

// The first line runs from p1 to p2 along x and the second, held in source points 0 and 1, along
// y, so they cross at the origin. The distance of q3 from that crossing is the arc's radius, 5 for
// (3, 4), and its quadrant picks which arc is drawn.
DimensionRecord angular(Vec2 q3) {
  DimensionRecord record = linear({0, 0}, {10, 0}, q3, 2);
  record.hasSourcePoints = 1;
  record.sourcePoints = {Vec2{0, 0}, Vec2{0, 10}, q3, q3};
  return record;
}

TEST(DimensionGeometry, AngularBetweenPerpendicularLines) {
  const auto geometry = buildDimensionGeometry(angular({3, 4}));
  ASSERT_TRUE(geometry);
  EXPECT_NEAR(geometry->measured, kPi / 2, 1e-12);
  // 90 degrees in chords of 1.25 degrees, then two arrowheads of two strokes each.
  EXPECT_EQ(geometry->segments.size(), 72u + 4u);
  EXPECT_TRUE(geometry->kinds.empty());
  expectNear(geometry->segments.front().first, {5, 0});
  // The arc takes the first 72 segments, so index 71 is the last chord and ends on the second
  // line. The arrowhead strokes follow it.
  expectNear(geometry->segments[71].second, {0, 5});
  EXPECT_EQ(geometry->textAngle, 0.0);
  // The geometry keeps the angle in radians, while the shown text turns it into degrees: pi / 2
  // becomes 90.00 with a degree sign.
  EXPECT_EQ(dimensionText(angular({3, 4}), 2), "90.00\xC2\xB0");

  // q3 in the opposite quadrant picks the arc there.
  const auto opposite = buildDimensionGeometry(angular({-3, -4}));
  ASSERT_TRUE(opposite);
  EXPECT_NEAR(opposite->measured, kPi / 2, 1e-12);
  expectNear(opposite->segments.front().first, {-5, 0});
}

TEST(DimensionGeometry, AngularRefusesParallelLinesAndZeroRadius) {
  DimensionRecord parallel = angular({3, 4});
  // The second line now lies at y = 1, parallel to the first at y = 0, so there is no crossing to
  // serve as the arc's centre.
  parallel.sourcePoints[0] = {0, 1};
  parallel.sourcePoints[1] = {10, 1};
  EXPECT_FALSE(buildDimensionGeometry(parallel));
  EXPECT_FALSE(buildDimensionGeometry(angular({0, 0})));
}

TEST(DimensionGeometry, TextAngleFoldsAndKeepsReadableOwnRotation) {
  DimensionRecord record = linear({0, 0}, {1, 0}, {0, 1});
  // Directions that would turn the text upside down are folded by half a turn: pi becomes 0, and
  // 0.75 pi becomes -0.25 pi.
  EXPECT_NEAR(dimensionTextAngle(record, kPi), 0.0, 1e-15);
  EXPECT_NEAR(dimensionTextAngle(record, 0.75 * kPi), -0.25 * kPi, 1e-15);
  record.metadata.hasTextRotation = 1;
  record.metadata.textRotation = 0.3;
  // Within 30 degrees of the direction the own rotation wins.
  EXPECT_EQ(dimensionTextAngle(record, 0.1), 0.3);
  // This rotation is about 79 degrees away from the direction of pi / 2, outside the 30 degrees,
  // so the direction is kept.
  record.metadata.textRotation = 0.2;
  EXPECT_NEAR(dimensionTextAngle(record, kPi / 2), kPi / 2, 1e-15);
  // Near horizontal it wins when text inside or outside is asked to be horizontal.
  record.metadata.sourceOptions[2] = 1;
  EXPECT_EQ(dimensionTextAngle(record, kPi / 2), 0.2);
}

TEST(DimensionText, FormattingPrefixesAndOverrides) {
  struct Case {
    const char* name;
    DimensionRecord record;
    // Number of decimals when the record sets none of its own. A negative value counts as 0, so -4
    // shows 25.
    std::int32_t defaultPrecision;
    const char* text;
  };
  DimensionRecord radius = linear({0, 0}, {12.5, 0}, {0, 0}, 4);
  radius.metadata.precision = 3;
  DimensionRecord plain = linear({0, 0}, {12.5, 0}, {0, 1});
  // Prefix and suffix appear once the record also has its own precision: this record shows 12.50,
  // and its copy with precision 1 shows A12.5B.
  plain.metadata.textPrefix = "A";
  plain.metadata.textSuffix = "B";
  DimensionRecord own = plain;
  own.metadata.precision = 1;
  DimensionRecord diameter = linear({0, 0}, {25, 0}, {0, 0}, 3);
  DimensionRecord scaled = linear({0, 0}, {25, 0}, {0, 1});
  // The factor multiplies the measured length before it is formatted, so 25 shows as 50.00.
  scaled.metadata.linearScale = 2;
  DimensionRecord typ = linear({0, 0}, {25, 0}, {0, 1});
  // Each angle-bracket marker in an override is replaced by the formatted measure. An override
  // without a marker is shown as it stands, and one of a single space hides the text.
  typ.textOverride = "<> TYP";
  DimensionRecord twice = typ;
  twice.textOverride = "<>/<>";
  DimensionRecord blank = typ;
  blank.textOverride = " ";
  DimensionRecord fixedText = typ;
  fixedText.textOverride = "SEE NOTE";
  DimensionRecord coded = typ;
  // The braces and the height code vanish and leave the 2. The final P follows an escaped
  // backslash, so it stays a plain letter and starts no second paragraph.
  coded.textOverride = "{\\H0.7x;2}\\~<>\\P\\\\P";
  DimensionRecord fine = linear({0, 0}, {1, 0}, {0, 1});
  fine.metadata.precision = 20;
  // The drawing's zero suppression: 8 drops trailing zeros, 4 the leading zero, 12 both.
  const auto suppressing = [](double length, std::int32_t suppression, std::uint8_t type = 1) {
    DimensionRecord record = linear({0, 0}, {length, 0}, {0, 1}, type);
    // Option 6 holds the suppression bits. Zeros are dropped after a decimal point: 10.00 becomes
    // 10, while 100 at precision 0 has no decimals and keeps both its zeros.
    record.metadata.sourceOptions[6] = suppression;
    return record;
  };
  const Case cases[] = {
      {"radius", radius, 2, "R12.500"},
      {"prefix needs own precision", plain, 2, "12.50"},
      {"prefix and suffix", own, 2, "A12.5B"},
      {"diameter", diameter, 0,
       "\xE2\x8C\x80"
       "25"},
      {"linear factor", scaled, 2, "50.00"},
      {"marker", typ, 2, "25.00 TYP"},
      {"two markers", twice, 2, "25.00/25.00"},
      {"blank", blank, 2, ""},
      {"no marker", fixedText, 2, "SEE NOTE"},
      // An override's MTEXT codes: a height change, a hard space, a paragraph, a backslash.
      {"override codes resolved", coded, 2, "2 25.00\n\\P"},
      {"negative default", typ, -4, "25 TYP"},
      {"precision capped at 16", fine, 2, "1.0000000000000000"},
      {"trailing zeros suppressed", suppressing(10, 8), 2, "10"},
      {"only the trailing zeros", suppressing(10.5, 8), 2, "10.5"},
      {"whole numbers keep their zeros", suppressing(100, 8), 0, "100"},
      {"leading zero suppressed", suppressing(0.5, 4), 2, ".50"},
      {"both", suppressing(0.5, 12), 2, ".5"},
      {"radius keeps its sign", suppressing(2.25, 8, 4), 4, "R2.25"},
      {"no suppression", suppressing(0.5, 0), 2, "0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dimensionText(c.record, c.defaultPrecision), c.text);
  }
}

// The shown string's middle stands at the anchor: "100.00" at height 2 is estimated six
// character widths of height 2 wide and starts half of that before the anchor, its baseline
// half its height below it.
TEST(DimensionText, StartsHalfItsWidthBeforeAndHalfItsHeightBelowTheAnchor) {
  constexpr double kHalfWidth = kTextCharacterWidth * 2 * 6 / 2;
  const auto horizontal = buildDimensionGeometry(linear({0, 0}, {100, 0}, {50, 20}));
  ASSERT_TRUE(horizontal);
  const Vec2 anchor = horizontal->textAnchor;
  expectNear(dimensionTextStart(*horizontal, "100.00", 2), {anchor.x - kHalfWidth, anchor.y - 1});
  // An empty string has no width to centre, so it starts at the anchor's x but still drops by half
  // the height.
  expectNear(dimensionTextStart(*horizontal, "", 2), {anchor.x, anchor.y - 1});
  // Line toggles take no width.
  expectNear(dimensionTextStart(*horizontal, "%%u100.00%%u", 2),
             {anchor.x - kHalfWidth, anchor.y - 1});
  // Two lines stand 5/3 of the height apart, the first baseline that much less below.
  expectNear(dimensionTextStart(*horizontal, "100.00\n+0.1", 2),
             {anchor.x - kHalfWidth, anchor.y - 1 + 5.0 / 3.0});

  const auto vertical = buildDimensionGeometry(linear({0, 0}, {0, 100}, {-20, 50}));
  ASSERT_TRUE(vertical);
  const Vec2 up = vertical->textAnchor;
  const double angle = vertical->textAngle;
  // The same offset turned with the text: half the width back along (cos, sin) and half the
  // height, 1, down along (sin, -cos).
  expectNear(dimensionTextStart(*vertical, "100.00", 2),
             {up.x - kHalfWidth * std::cos(angle) + std::sin(angle),
              up.y - kHalfWidth * std::sin(angle) - std::cos(angle)});
  // The sign is left open because the expectation above is written with the actual angle and holds
  // for a quarter turn either way.
  EXPECT_NEAR(std::fabs(angle), kPi / 2, 1e-12);
}

// Text made without setting a field takes these values, so a changed default would silently alter
// it.
TEST(TextRecordDefaults, DefaultRecordFields) {
  const TextRecord text;
  EXPECT_EQ(text.id, 0u);
  EXPECT_EQ(text.height, 250.0);
  EXPECT_EQ(text.lineSpacing, 1.2);
  EXPECT_EQ(text.rotation, 0.0);
  EXPECT_EQ(text.style, EntityStyle{});
  EXPECT_EQ(text.style.flags, 3);
  EXPECT_EQ(text.alive, 1);
  EXPECT_EQ(text.slant.widthFactor, 1.0);
  EXPECT_EQ(text.slant.obliqueAngle, 0.0);
}

}  // namespace
}  // namespace kv
