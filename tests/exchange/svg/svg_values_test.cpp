/*
 * Checks the parsing of SVG attribute text into numbers, lengths and affine transforms, and the
 * mapping of points through those transforms. Failure takes two forms that callers must tell
 * apart: an unusable length or plain number comes back as std::nullopt, while a bad number list, a
 * bad transform or a point out of range throws with a fixed message. Lengths and plain numbers are
 * looked up by key in an attribute map, so an absent attribute is tested as well as a bad one.
 */
#include "exchange/svg/svg_values.h"
#include "tests/support/thrown_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kv::SvgAttributeMap;

// Absolute tolerance for results that go through a unit factor or a rotation, where rounding
// leaves tiny residues; parsed numbers are compared exactly.
constexpr double kTol = 1e-9;

using kv::test::thrownMessage;

// Inner blanks stay, and so do vertical tab and form feed, which isspace would count as white
// space.
TEST(SvgValues, TrimsOnlyBlanksTabsAndLineBreaks) {
  EXPECT_EQ(kv::trimSvgWhitespace(" \t\r\n 1 mm\n"), "1 mm");
  EXPECT_EQ(kv::trimSvgWhitespace(" \t "), "");
  EXPECT_EQ(kv::trimSvgWhitespace("\v5\f"), "\v5\f");
}

TEST(SvgValues, NumberLists) {
  struct Case {
    const char* text;
    std::vector<double> numbers;
  };
  // A sign or a second decimal point starts a new number without a separator, so "+5,-.5e1 .25.5"
  // reads as 5, -5, 0.25 and 0.5. Repeated commas do not stand for empty entries.
  const Case cases[] = {
      {"", {}},
      {" ,, ,\t", {}},
      {"1-2", {1, -2}},
      {"+5,-.5e1 .25.5", {5, -5, 0.25, 0.5}},
      {"1e2,2E-1", {100, 0.2}},
      {"  3 ,\n4  ", {3, 4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::parseSvgNumberList(c.text), c.numbers) << c.text;

  // No "inf" or "nan" from the conversion, no overflowing exponent, no double sign, no per cent.
  for (const char* bad :
       {"inf", "1 nan", "-infinity", "1e400", "+-1", "++1", "10%", "1 x", "+", "1e", "0x10", "."})
    EXPECT_EQ(thrownMessage([&] { kv::parseSvgNumberList(bad); }), "Invalid SVG numeric list")
        << bad;
}

TEST(SvgValues, LengthsInPixels) {
  struct Case {
    const char* value;
    std::optional<double> px;
  };
  // An inch is 96 pixels, so a pixel is 25.4 / 96 = 0.264583 mm and 12pt is 12 / 72 * 96 = 16.
  // Relative units, a unit without a number and a value that overflows give nullopt.
  const Case cases[] = {
      {"10mm", 10 / 0.26458333333333334},
      {"1in", 96},
      {"12pt", 16},
      {"1pc", 16},
      {"2cm", 20 / 0.26458333333333334},
      {" 7 PX ", 7},
      {"7", 7},
      {"+3px", 3},
      {"5%", std::nullopt},
      {"2em", std::nullopt},
      {"3 ex", std::nullopt},
      {"px", std::nullopt},
      {"inf", std::nullopt},
      {"1e999mm", std::nullopt},
  };
  for (const Case& c : cases) {
    // The default of -1 is for an absent attribute; if bad text fell back to it, the has_value
    // check below would fail.
    const std::optional<double> px = kv::svgLengthToPx({{"x", c.value}}, "x", -1);
    ASSERT_EQ(px.has_value(), c.px.has_value()) << c.value;
    if (px) {
      EXPECT_NEAR(*px, *c.px, kTol) << c.value;
    }
  }
  EXPECT_NEAR(*kv::svgLengthToPx({{"x", "10mm"}}, "x", 0), 37.795, 1e-3);
  EXPECT_EQ(kv::svgLengthToPx({}, "x", 4.5), 4.5);  // absent gives the default
}

TEST(SvgValues, RootLengthsInMillimetres) {
  struct Case {
    const char* value;
    std::optional<double> mm;
  };
  // A root length must be above zero, so "0" and "-5" give nullopt here. A bare number counts as
  // pixels: 800 * 0.264583 is 211.667 mm.
  const Case cases[] = {
      {"210mm", 210},
      {"800", 800 * 0.26458333333333334},
      {"800px", 800 * 0.26458333333333334},
      {"2in", 50.8},
      {"72pt", 25.4},
      {"6pc", 25.4},
      {"1.5CM", 15},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"100%", std::nullopt},
      {"5 % ", std::nullopt},
      {"3em", std::nullopt},
      {"wide", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> mm = kv::svgRootLengthMm({{"width", c.value}}, "width");
    ASSERT_EQ(mm.has_value(), c.mm.has_value()) << c.value;
    if (mm) {
      EXPECT_NEAR(*mm, *c.mm, kTol) << c.value;
    }
  }
  EXPECT_NEAR(*kv::svgRootLengthMm({{"width", "800"}}, "width"), 211.6666666, 1e-6);
  EXPECT_FALSE(kv::svgRootLengthMm({}, "width"));
}

TEST(SvgValues, PlainNumbers) {
  struct Case {
    const char* value;
    std::optional<double> number;
  };
  // The bound of 1e12 is inclusive for both signs, and 1.0000001e12 is already refused. A unit or
  // a second number spoils the value too.
  const Case cases[] = {
      {" 2.5 ", 2.5},        {"+1e12", 1e12},
      {"-1e12", -1e12},      {"1.0000001e12", std::nullopt},
      {"2px", std::nullopt}, {"1 2", std::nullopt},
      {"", std::nullopt},    {"nan", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::parseSvgPlainNumber({{"r", c.value}}, "r"), c.number) << c.value;
  EXPECT_FALSE(kv::parseSvgPlainNumber({}, "r"));
}

TEST(SvgValues, TransformListsMapPoints) {
  struct Case {
    const char* transform;
    kv::Vec2 in;
    kv::Vec2 out;
  };
  // The rightmost transform acts first. With "translate(1,2),scale(2)" the point (3,4) becomes
  // (6,8) and then (7,10); in the other order it becomes (4,6) and then (8,12). The matrix row
  // gives x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12. One argument to translate leaves y alone,
  // while one argument to scale covers both axes.
  const Case cases[] = {
      {"translate(10) rotate(90)", {1, 0}, {10, 1}},
      {"rotate(90 5 5)", {5, 5}, {5, 5}},
      {"rotate(90 5 5)", {6, 5}, {5, 6}},
      {"", {3, 4}, {3, 4}},
      {" , ", {3, 4}, {3, 4}},
      {"scale(2)", {3, 4}, {6, 8}},
      {"SCALE (2,3)", {3, 4}, {6, 12}},
      {"translate(1,2),scale(2)", {3, 4}, {7, 10}},
      {"scale(2) translate(1,2)", {3, 4}, {8, 12}},
      {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
      {"translate(-1e-1-2)", {0, 0}, {-0.1, -2}},
  };
  for (const Case& c : cases) {
    const kv::Vec2 p = kv::transformSvgPoint(kv::parseSvgTransform(c.transform), c.in);
    EXPECT_NEAR(p.x, c.out.x, kTol) << c.transform;
    EXPECT_NEAR(p.y, c.out.y, kTol) << c.transform;
  }
}

TEST(SvgValues, MalformedTransformsFailWithTheirMessage) {
  struct Case {
    const char* transform;
    const char* message;
  };
  // The name is lowered before it is reported, so skewX appears as skewx, and an empty name leaves
  // nothing after the colon.
  const Case cases[] = {
      {"skewX(10)", "Unsupported SVG transform: skewx"},
      {"skewY(10)", "Unsupported SVG transform: skewy"},
      {"(1)", "Unsupported SVG transform: "},
      {"scale(1 2 3)", "Invalid scale"},
      {"scale()", "Invalid scale"},
      {"translate(1 2 3)", "Invalid translate"},
      {"rotate(1 2)", "Invalid rotate"},
      {"matrix(1 2 3 4 5)", "Invalid matrix"},
      {"translate", "Malformed SVG transform"},
      {"translate 5", "Malformed SVG transform"},
      {"5", "Malformed SVG transform"},
      {"translate(1", "Unclosed SVG transform"},
      {"translate((1)", "Unclosed SVG transform"},
      // The numbers are read before the name is judged.
      {"bogus(1 x)", "Invalid SVG numeric list"},
      {"translate(10%)", "Invalid SVG numeric list"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thrownMessage([&] { kv::parseSvgTransform(c.transform); }), c.message) << c.transform;
}

TEST(SvgValues, MatrixProductAppliesTheRightFactorFirst) {
  const kv::SvgMatrix translate{1, 0, 0, 1, 10, 0};
  const kv::SvgMatrix rotate = kv::parseSvgTransform("rotate(90)");
  // The point (1,0) turns to (0,1) and then moves to (10,1). With the factors swapped it moves to
  // (11,0) first and then turns to (0,11).
  const kv::Vec2 p = kv::transformSvgPoint(kv::multiplySvgMatrix(translate, rotate), {1, 0});
  EXPECT_NEAR(p.x, 10, kTol);
  EXPECT_NEAR(p.y, 1, kTol);
  const kv::Vec2 q = kv::transformSvgPoint(kv::multiplySvgMatrix(rotate, translate), {1, 0});
  EXPECT_NEAR(q.x, 0, kTol);
  EXPECT_NEAR(q.y, 11, kTol);
}

TEST(SvgValues, PointsOutsideTheSafeRangeFail) {
  const kv::SvgMatrix big = kv::parseSvgTransform("scale(1e200)");
  // The first two points give 1e189, which is finite but far past the bound, on x and on negative
  // y. The third overflows to infinity and must fail in the same way.
  for (const kv::Vec2 p : {kv::Vec2{1e-11, 0}, kv::Vec2{0, -1e-11}, kv::Vec2{1e200, 0}})
    EXPECT_EQ(thrownMessage([&] { kv::transformSvgPoint(big, p); }),
              "SVG transformed coordinate exceeds safe CAD range");
  // The bound itself is inside.
  EXPECT_EQ(kv::transformSvgPoint(kv::parseSvgTransform("scale(1e6)"), {-1e6, 1e6}).x, -1e12);
}

}  // namespace
