/*
 * Checks how SVG colour text, colour channels and style attributes end up as the 24-bit colour of
 * an entity. The tests are mostly tables: a row holds an input and its expected result, and the
 * loop after it names the row when it fails. Styles are resolved one element at a time from the
 * parent's resolved style, so a test plays parent and child by feeding one result into the next
 * call. Warnings are appended to a vector the caller owns, and a missing colour is std::nullopt,
 * not an error.
 */
#include "exchange/svg/svg_style.h"
#include "tests/support/thrown_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Rgb = std::optional<std::uint32_t>;

TEST(SvgStyle, Colours) {
  struct Case {
    const char* text;
    Rgb rgb;
  };
  // Components are rounded and clamped: in rgb(300,-5,127.5) 300 becomes 255, -5 becomes 0 and
  // 127.5 becomes 128, giving 0xFF0080. Unknown names, hex of a wrong length and a wrong number of
  // components give nullopt, just as none does.
  const Case cases[] = {
      {"#ABC", 0xAABBCC},
      {"#aabbcc", 0xAABBCC},
      {" #AaBbCc ", 0xAABBCC},
      {"rgb(300,-5,127.5)", 0xFF0080},
      {"RGB( 1 , 2 , 3 )", 0x010203},
      {"rgb(0.49, 254.5, 0)", 0x00FF00},
      {"Red", 0xFF0000},
      {"grey", 0x808080},
      {"GRAY", 0x808080},
      {"green", 0x008000},
      {"magenta", 0xFF00FF},
      {"orange", std::nullopt},
      {"aabbcc", std::nullopt},
      {"#aabbc", std::nullopt},
      {"#aabbccdd", std::nullopt},
      {"#ggg", std::nullopt},
      {"rgb(1,2)", std::nullopt},
      {"rgba(1,2,3,0.5)", std::nullopt},
      {"hsl(0,0,0)", std::nullopt},
      {"currentColor", std::nullopt},
      {"url(#g)", std::nullopt},
      {"none", std::nullopt},
      {"Transparent", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::parseSvgColor(c.text), c.rgb) << c.text;

  // A component that is not a plain number throws, whereas a list of the wrong length, such as
  // rgb(1,2) above, gives nullopt.
  for (const char* bad : {"rgb(10%,0,0)", "rgb(1,2,x)"})
    EXPECT_EQ(kv::test::thrownMessage([&] { kv::parseSvgColor(bad); }), "Invalid SVG numeric list")
        << bad;
}

TEST(SvgStyle, ChannelsRoundHalfAwayAndClamp) {
  struct Case {
    double value;
    int channel;
  };
  // 1e300 does not fit an int, so the clamp has to come before the conversion, which would
  // otherwise be undefined behaviour.
  const Case cases[] = {{-5, 0},      {-0.4, 0},  {0.5, 1},   {1.49, 1},   {127.5, 128},
                        {254.5, 255}, {255, 255}, {300, 255}, {1e300, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(kv::clampColorChannel(c.value), c.channel) << c.value;
}

TEST(SvgStyle, CascadeAndEntityColour) {
  struct Case {
    const char* name;
    kv::SvgAttributeMap attributes;
    std::uint32_t entityColor;
  };
  // Differs from the other colours in the table, so a row that yields it must have fallen back to
  // the layer.
  const std::uint32_t layer = 0x123456;
  // Stroke is taken before fill, and the layer colour is used when both are absent. An unknown
  // colour replaces the inherited black with nothing instead of leaving it in place. In
  // "fill;;stroke=red;fill:white" the pieces without a colon are skipped and the last one still
  // counts.
  const Case cases[] = {
      {"root parent fill is black", {}, 0x000000},
      {"attribute beats style", {{"style", "fill:red"}, {"fill", "blue"}}, 0x0000FF},
      {"style alone", {{"style", " FILL : red ; opacity:0.5"}}, 0xFF0000},
      {"stroke before fill", {{"fill", "blue"}, {"stroke", "#010203"}}, 0x010203},
      {"fill none and no stroke", {{"fill", "none"}}, layer},
      {"unknown colour clears", {{"style", "fill:orange"}}, layer},
      {"pieces without colon", {{"style", "fill;;stroke=red;fill:white"}}, 0xFFFFFF},
      {"opacities change nothing",
       {{"opacity", "0"}, {"fill-opacity", "0"}, {"stroke-opacity", "0"}},
       0x000000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const kv::SvgStyle style = kv::resolveSvgStyle(kv::SvgStyle{}, c.attributes, warnings);
    EXPECT_EQ(style.entityColor(layer), c.entityColor) << c.name;
    EXPECT_TRUE(warnings.empty()) << c.name;
  }
}

TEST(SvgStyle, ChildrenInheritAndOverride) {
  std::vector<std::string> warnings;
  const kv::SvgStyle group = kv::resolveSvgStyle({}, {{"stroke", "red"}}, warnings);
  const kv::SvgStyle child = kv::resolveSvgStyle(group, {{"fill", "none"}}, warnings);
  EXPECT_EQ(child.stroke, Rgb{0xFF0000});
  EXPECT_EQ(child.fill, std::nullopt);
  // Fill is already absent in the child, so clearing the stroke leaves no colour and entityColor
  // returns its argument.
  const kv::SvgStyle cleared = kv::resolveSvgStyle(child, {{"style", "stroke:none"}}, warnings);
  EXPECT_EQ(cleared.entityColor(0x0000FF), 0x0000FFu);
}

TEST(SvgStyle, StrokeWidthWarnsOncePerElementThatIsNotOne) {
  struct Case {
    kv::SvgAttributeMap attributes;
    std::size_t warnings;
  };
  // The text is what counts once blanks are trimmed: "1.0" warns although it equals 1. The style
  // entry and the attribute are judged separately, so 2 in the style warns even beside an
  // attribute of 1px, and 2 with 3 warns twice.
  const Case cases[] = {
      {{{"stroke-width", "1px"}}, 0},
      {{{"stroke-width", " 1 "}}, 0},
      {{{"stroke-width", "2"}}, 1},
      {{{"stroke-width", "1.0"}}, 1},
      {{{"style", "stroke-width:2"}, {"stroke-width", "1px"}}, 1},
      {{{"style", "stroke-width:2"}, {"stroke-width", "3"}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    kv::resolveSvgStyle({}, c.attributes, warnings);
    ASSERT_EQ(warnings.size(), c.warnings);
    for (const std::string& w : warnings)
      EXPECT_EQ(w, kv::kSvgStrokeWidthWarning);
  }
  // Two elements carrying stroke-width 2 warn twice into the one report.
  std::vector<std::string> report;
  for (int element = 0; element < 2; ++element)
    kv::resolveSvgStyle({}, {{"stroke-width", "2"}}, report);
  EXPECT_EQ(report.size(), 2u);
}

}  // namespace
