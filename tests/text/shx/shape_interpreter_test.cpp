/*
 * Builds small fonts in memory and checks the strokes and the advance that shape bytes produce.
 * Font::parse takes the built bytes; Font::glyph runs one shape, fills the Glyph and returns
 * whether it is valid. One bad command makes the whole glyph invalid. The pen starts at the
 * origin, drawing, and its final x is the advance, which is where the expected numbers come from.
 * Later tests push the limits on nesting, commands, segments, stack and coordinates.
 */
#include "text/shx/shape_interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tests/text/shx/shx_font_builder.h"
#include "text/shx/shx_font.h"

namespace kv::shx::vector_text {
namespace {

using test::buildShx;
using test::ShapeSpec;
using test::ShxKind;

Font fontOf(ShxKind kind, const std::vector<ShapeSpec>& shapes) {
  Font font;
  // A fatal assertion cannot be used in a function that returns a value, so a failed parse is
  // reported and the font is returned all the same.
  EXPECT_TRUE(font.parse(buildShx(kind, shapes)));
  return font;
}

struct GlyphCase {
  std::string what;
  std::vector<std::uint8_t> bytes;
  bool ok;
  std::vector<StrokeSegment> segments;  // checked only when ok
  double advance;
};

// Operands of a skipped command are checked all the same: 0E 03 00 fails on its zero divisor. The
// last row scales by 255 twice, to 65,025, so 15 units reach 975,375, within the bound of
// 1,000,000, and one more unit passes it at 1,040,400.
TEST(ShapeInterpreterTest, DefinitionsGiveTheirSegmentsOrFail) {
  // A byte of 0x10 or more is a vector, high digit length and low digit direction, so 0x14 goes
  // one unit up. In the scale 2 row 02 lifts the pen and 04 02 doubles the scale, so 0x10 moves 2
  // units undrawn. Displacements are signed: 0xFE is -2. The pop in 05 10 06 returns the pen to 0,
  // hence no advance.
  const std::vector<GlyphCase> cases = {
      {"vector up", {0x14, 0x00}, true, {{0, 0, 0, 1}}, 0.0},
      {"vector right", {0x10, 0x00}, true, {{0, 0, 1, 0}}, 1.0},
      {"pen up, scale 2", {0x02, 0x04, 0x02, 0x10, 0x00}, true, {}, 2.0},
      {"skipped displacement", {0x0E, 0x08, 0x05, 0x05, 0x00}, true, {}, 0.0},
      {"scale divided", {0x03, 0x02, 0x20, 0x00}, true, {{0, 0, 1, 0}}, 1.0},
      {"displacement", {0x08, 0x03, 0xFE, 0x00}, true, {{0, 0, 3, -2}}, 3.0},
      {"displacement list",
       {0x09, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
       true,
       {{0, 0, 1, 0}, {1, 0, 1, 1}},
       1.0},
      {"push and pop", {0x05, 0x10, 0x06, 0x00}, true, {{0, 0, 1, 0}}, 0.0},
      {"pen down again", {0x02, 0x10, 0x01, 0x10, 0x00}, true, {{1, 0, 2, 0}}, 2.0},
      {"straight bulge list",
       {0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
       true,
       {{0, 0, 2, 0}},
       2.0},
      {"skipped code 15", {0x0E, 0x0F, 0x00}, true, {}, 0.0},
      {"skipped zero scale", {0x0E, 0x03, 0x00, 0x00}, false, {}, 0},
      {"zero multiply", {0x04, 0x00, 0x00}, false, {}, 0},
      {"push never popped", {0x05, 0x00}, false, {}, 0},
      {"pop on empty stack", {0x06, 0x00}, false, {}, 0},
      {"no final 0", {0x10}, false, {}, 0},
      {"code 15", {0x0F, 0x00}, false, {}, 0},
      {"subshape 0", {0x07, 0x00, 0x00}, false, {}, 0},
      {"undefined subshape", {0x07, 0x09, 0x00}, false, {}, 0},
      {"displacement cut short", {0x08, 0x01}, false, {}, 0},
      {"displacement list unterminated", {0x09, 0x01, 0x00}, false, {}, 0},
      {"bulge -128", {0x0C, 0x02, 0x00, 0x80, 0x00}, false, {}, 0},
      {"skipped bulge -128", {0x0E, 0x0C, 0x02, 0x00, 0x80, 0x00}, false, {}, 0},
      {"bulge list without bulge", {0x0D, 0x02, 0x00}, false, {}, 0},
      {"fractional arc cut short", {0x0B, 0x00, 0x00, 0x00, 0x01}, false, {}, 0},
      {"arc of radius 0", {0x0A, 0x00, 0x02, 0x00}, false, {}, 0},
      {"past the coordinate bound", {0x04, 0xFF, 0x04, 0xFF, 0xF0, 0x10, 0x00}, false, {}, 0},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Font font = fontOf(ShxKind::shapes, {{65, "A", c.bytes}});
    Glyph glyph;
    ASSERT_EQ(font.glyph(65, glyph), c.ok);
    EXPECT_EQ(glyph.valid, c.ok);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(glyph.advance, c.advance);
    ASSERT_EQ(glyph.segments.size(), c.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_DOUBLE_EQ(glyph.segments[i].x0, c.segments[i].x0);
      EXPECT_DOUBLE_EQ(glyph.segments[i].y0, c.segments[i].y0);
      EXPECT_DOUBLE_EQ(glyph.segments[i].x1, c.segments[i].x1);
      EXPECT_DOUBLE_EQ(glyph.segments[i].y1, c.segments[i].y1);
    }
  }
}

TEST(ShapeInterpreterTest, OctantArcTurnsAboutTheCentreBehindThePen) {
  // Radius 1, start octant 0, two octants counter-clockwise: the centre is (-1, 0).
  const Font font = fontOf(ShxKind::shapes, {{65, "A", {0x0A, 0x01, 0x02, 0x00}}});
  Glyph glyph;
  ASSERT_TRUE(font.glyph(65, glyph));
  // A quarter turn in 18 segments is five degrees each.
  ASSERT_EQ(glyph.segments.size(), 18u);
  for (const StrokeSegment& s : glyph.segments) {
    EXPECT_NEAR(std::hypot(s.x1 + 1.0, s.y1), 1.0, 1e-12);
  }
  EXPECT_NEAR(glyph.segments.back().x1, -1.0, 1e-12);
  EXPECT_NEAR(glyph.segments.back().y1, 1.0, 1e-12);
  EXPECT_NEAR(glyph.advance, -1.0, 1e-12);

  // Clockwise (negative octant byte) from octant 2 by one octant ends below the start direction.
  const Font clockwise = fontOf(ShxKind::shapes, {{65, "A", {0x0A, 0x02, 0xDF, 0x00}}});
  ASSERT_TRUE(clockwise.glyph(65, glyph));
  // 0xDF is -33: start octant 2 (90 degrees), one octant, clockwise; centre (0, -2).
  EXPECT_NEAR(glyph.segments.back().x1, 2.0 * std::sin(std::numbers::pi / 4), 1e-12);
  EXPECT_NEAR(glyph.segments.back().y1, -2.0 + 2.0 * std::cos(std::numbers::pi / 4), 1e-12);
}

TEST(ShapeInterpreterTest, FractionalArcStartsAndEndsWithinOctants) {
  // Radius 1, start offset 128 (half an octant), end offset 0, start octant 0, one octant.
  const Font font =
      fontOf(ShxKind::shapes, {{65, "A", {0x0B, 0x80, 0x00, 0x00, 0x01, 0x01, 0x00}}});
  Glyph glyph;
  ASSERT_TRUE(font.glyph(65, glyph));
  // Offsets are 256ths of an octant: 128 x 45 / 256 = 22.5 degrees, or pi/8.
  const double start = std::numbers::pi / 8;
  // In degrees this is 22.5 + 45 - 22.5 = 45, the far edge of octant 0, so the arc sweeps 22.5
  // degrees.
  const double end = start + std::numbers::pi / 4 - std::numbers::pi / 8;
  // The pen is at the origin when the arc starts, so the centre lies one radius back along the
  // start angle.
  const double cx = -std::cos(start);
  const double cy = -std::sin(start);
  EXPECT_NEAR(glyph.segments.back().x1, cx + std::cos(end), 1e-12);
  EXPECT_NEAR(glyph.segments.back().y1, cy + std::sin(end), 1e-12);
}

TEST(ShapeInterpreterTest, HalfCircleBulgeEndsExactlyAtTheChordEnd) {
  // 0x7F is 127, the largest bulge, a half circle: the chord of 2 gives radius 1 about (1, 0), and
  // a positive bulge runs below this chord, through (1, -1).
  const Font font = fontOf(ShxKind::shapes, {{65, "A", {0x0C, 0x02, 0x00, 0x7F, 0x00}}});
  Glyph glyph;
  ASSERT_TRUE(font.glyph(65, glyph));
  ASSERT_EQ(glyph.segments.size(), 36u);
  EXPECT_NEAR(glyph.segments[17].x1, 1.0, 1e-12);
  EXPECT_NEAR(glyph.segments[17].y1, -1.0, 1e-12);
  // Compared without tolerance: the pen has to land on the chord end itself, so that rounding in
  // the arc does not shift what follows.
  EXPECT_EQ(glyph.advance, 2.0);
  for (const StrokeSegment& s : glyph.segments) {
    EXPECT_NEAR(std::hypot(s.x1 - 1.0, s.y1), 1.0, 1e-12);
  }
}

// Shapes 1..levels+1 where each calls the next as a subshape and the last draws one unit.
std::vector<ShapeSpec> nestedChain(int levels, ShxKind kind) {
  std::vector<ShapeSpec> shapes;
  for (int k = 1; k <= levels; ++k) {
    const auto next = static_cast<std::uint8_t>(k + 1);
    if (kind == ShxKind::shapes) {
      shapes.push_back({static_cast<std::uint32_t>(k), "S", {0x07, next, 0x00}});
    } else {
      shapes.push_back({static_cast<std::uint32_t>(k), "S", {0x07, next, 0x00, 0x00}});
    }
  }
  shapes.push_back({static_cast<std::uint32_t>(levels + 1), "L", {0x10, 0x00}});
  return shapes;
}

TEST(ShapeInterpreterTest, FifteenNestedSubshapesPassAndSixteenFail) {
  for (const ShxKind kind : {ShxKind::shapes, ShxKind::bigfont, ShxKind::unifont}) {
    Glyph glyph;
    // Fifteen levels make sixteen shapes: the glyph itself and fifteen calls below it. The unit
    // drawn at the bottom moves the caller's pen too, so the advance is 1.
    const Font deep = fontOf(kind, nestedChain(15, kind));
    ASSERT_TRUE(deep.glyph(1, glyph));
    EXPECT_EQ(glyph.segments.size(), 1u);
    EXPECT_EQ(glyph.advance, 1.0);
    const Font tooDeep = fontOf(kind, nestedChain(16, kind));
    EXPECT_FALSE(tooDeep.glyph(1, glyph));
    EXPECT_FALSE(glyph.valid);
  }
}

// Shapes 1..levels where each calls the next four times; the last draws one unit with the
// pen up, so the glyph runs 4^levels leaf commands and more besides.
std::vector<ShapeSpec> fanOut(int levels) {
  std::vector<ShapeSpec> shapes;
  for (int k = 1; k < levels; ++k) {
    const auto next = static_cast<std::uint8_t>(k + 1);
    // Four calls per shape multiply: 8 shapes have 7 calling levels, so the last one runs 4^7 =
    // 16,384 times.
    shapes.push_back({static_cast<std::uint32_t>(k),
                      "F",
                      {0x07, next, 0x07, next, 0x07, next, 0x07, next, 0x00}});
  }
  shapes.push_back({static_cast<std::uint32_t>(levels), "L", {0x02, 0x10, 0x00}});
  return shapes;
}

TEST(ShapeInterpreterTest, CommandCountIsSharedByAllLevels) {
  Glyph glyph;
  const Font small = fontOf(ShxKind::shapes, fanOut(8));  // 4^7 leaves, about 60,000 commands
  ASSERT_TRUE(small.glyph(1, glyph));
  EXPECT_EQ(glyph.advance, 16384.0);
  // The 65,536 units stay within the coordinate bound, nothing is drawn and the nesting is 8 deep,
  // so the count of commands is what fails.
  const Font large = fontOf(ShxKind::shapes, fanOut(9));  // about 240,000 commands
  EXPECT_FALSE(large.glyph(1, glyph));
}

TEST(ShapeInterpreterTest, SegmentAndStackCapsHold) {
  // 4^7 = 16,384 leaves each drawing two segments: past the cap.
  std::vector<ShapeSpec> shapes = fanOut(8);
  // Each leaf still has two commands before its final 0 and x would end at 16,384 x 4 = 65,536, so
  // the 32,768 segments are what is refused.
  shapes.back().bytes = {0x10, 0x30, 0x00};
  Glyph glyph;
  EXPECT_FALSE(fontOf(ShxKind::shapes, shapes).glyph(1, glyph));
  shapes.back().bytes = {0x10, 0x00};
  ASSERT_TRUE(fontOf(ShxKind::shapes, shapes).glyph(1, glyph));
  EXPECT_EQ(glyph.segments.size(), 16384u);

  // Sixteen entries fit on the stack, and as many pops are needed because an entry left over also
  // fails the glyph.
  std::vector<std::uint8_t> pushes(16, 0x05);
  std::vector<std::uint8_t> pops(16, 0x06);
  std::vector<std::uint8_t> balanced = pushes;
  balanced.insert(balanced.end(), pops.begin(), pops.end());
  balanced.push_back(0x00);
  EXPECT_TRUE(fontOf(ShxKind::shapes, {{65, "A", balanced}}).glyph(65, glyph));
  std::vector<std::uint8_t> overfull(17, 0x05);
  overfull.push_back(0x00);
  EXPECT_FALSE(fontOf(ShxKind::shapes, {{65, "A", overfull}}).glyph(65, glyph));
}

TEST(ShapeInterpreterTest, PenOperationsRefuseBadInput) {
  const Font font = fontOf(ShxKind::shapes, {{65, "A", {0x00}}});
  Glyph glyph;
  ShapeInterpreter interpreter(font, glyph);
  EXPECT_FALSE(interpreter.penMove(std::nan(""), 0.0));
  // The bound is inclusive: 1,000,000 is accepted below. Refused moves leave no segment behind.
  EXPECT_FALSE(interpreter.penMove(0.0, 1000001.0));
  EXPECT_FALSE(interpreter.penArc(0.0, 0.0, 1.0));
  EXPECT_FALSE(interpreter.penArc(INFINITY, 0.0, 1.0));
  EXPECT_TRUE(glyph.segments.empty());
  EXPECT_TRUE(interpreter.penMove(0.0, 1000000.0));
  EXPECT_EQ(glyph.segments.size(), 1u);
}

TEST(ShapeInterpreterTest, UndefinedCodeFails) {
  const Font font = fontOf(ShxKind::shapes, {{65, "A", {0x10, 0x00}}});
  Glyph glyph;
  EXPECT_FALSE(font.glyph(66, glyph));
  EXPECT_FALSE(glyph.valid);
}

}  // namespace
}  // namespace kv::shx::vector_text
