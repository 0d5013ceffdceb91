// The plotted colour of an entity style: the foreground white on paper and on the canvas, and the
// plot-style entry applied after it.
#include "plot/plot_styles/plot_color.h"

#include <gtest/gtest.h>

#include <span>

#include "plot/plot_styles/plot_style_table.h"
#include "tests/plot/colour_style.h"

namespace kv {
namespace {

// One style with the two colours it should give: paper is what resolvePlotColor returns and canvas
// what resolveCanvasPlotColor returns for the same arguments.
struct Case {
  const char* name;
  EntityStyle style;
  bool apply;
  std::uint32_t paper;
  std::uint32_t canvas;
};

// A null table is accepted as long as the cases leave plot styles off, as the first test does.
void check(std::span<const Case> cases, const PlotStyleEntry* entries) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolvePlotColor(c.style, entries, c.apply), c.paper);
    EXPECT_EQ(resolveCanvasPlotColor(c.style, entries, c.apply), c.canvas);
  }
}

TEST(PlotColor, TheForegroundWhitePrintsBlackAndWhitePaintStaysWhite) {
  // White turns black on paper when it comes by layer without a stored index, or when it stores
  // index 7. A stored 255 keeps it white even with the by-layer flag, and so does a plain true
  // colour. The match is exact on the lower three bytes: 0xFEFEFE is left alone, while 0xAAFFFFFF
  // counts as white. On the canvas the foreground stays white.
  const Case cases[] = {
      {"white by layer", test::colourStyle(0xFFFFFF, kStyleColorByLayer), false, 0x000000,
       0xFFFFFF},
      {"explicit ACI 7", test::colourStyle(0xFFFFFF, 0, 7), false, 0x000000, 0xFFFFFF},
      {"true-colour white", test::colourStyle(0xFFFFFF, 0), false, 0xFFFFFF, 0xFFFFFF},
      {"explicit ACI 255, white too", test::colourStyle(0xFFFFFF, 0, 255), false, 0xFFFFFF,
       0xFFFFFF},
      {"white by layer marked ACI 255", test::colourStyle(0xFFFFFF, kStyleColorByLayer, 255), false,
       0xFFFFFF, 0xFFFFFF},
      {"red by layer", test::colourStyle(0xFF0000, kStyleColorByLayer), false, 0xFF0000, 0xFF0000},
      {"near-white by layer", test::colourStyle(0xFEFEFE, kStyleColorByLayer), false, 0xFEFEFE,
       0xFEFEFE},
      {"upper byte ignored", test::colourStyle(0xAAFFFFFF, kStyleColorByLayer), false, 0x000000,
       0xFFFFFF},
  };
  check(cases, nullptr);
}

TEST(PlotColor, PlotStylesApplyToWhatThePaperLeaves) {
  PlotStyleEntries entries;
  resetPlotStyleEntries(entries);
  entries[1].useObjectColor = false;  // red objects plot blue
  entries[1].rgb = 0x0000FF;
  entries[3].grayscale = true;
  // Both copies are taken before entry 7 is touched, so they share the changes to entries 1 and 3
  // and differ from the first table in entry 7 alone.
  PlotStyleEntries custom = entries;
  custom[7].useObjectColor = false;  // ACI 7 plots green
  custom[7].rgb = 0x00FF00;
  PlotStyleEntries screened = entries;
  screened[7].screening = 50;

  // Red has no stored index here and reaches entry 1 as its nearest colour, which makes it blue.
  // The grayscale case stores index 3 and takes its expected value from effectivePlotColor at a
  // screening of 100, so it checks which entry is applied and not the gray formula.
  const Case object[] = {
      {"white by layer, object colour entry", test::colourStyle(0xFFFFFF, kStyleColorByLayer), true,
       0x000000, 0xFFFFFF},
      {"entry replaces the colour", test::colourStyle(0xFF0000, 0), true, 0x0000FF, 0x0000FF},
      {"no plot style flag bypasses", test::colourStyle(0xFF0000, kStyleNoPlotStyle), true,
       0xFF0000, 0xFF0000},
      {"plot styles off", test::colourStyle(0xFF0000, 0), false, 0xFF0000, 0xFF0000},
      {"grayscale entry by ACI byte", test::colourStyle(0x00FF00, 0, 3), true,
       effectivePlotColor(0x00FF00, 100, true), effectivePlotColor(0x00FF00, 100, true)},
  };
  check(object, entries.data());

  // A colour set by the entry replaces the object's colour on paper and canvas alike, so black or
  // white no longer matters. Without the entry, by flag or by switch, the foreground rule still
  // holds.
  const Case own[] = {
      {"entry colour wins over the paper", test::colourStyle(0xFFFFFF, kStyleColorByLayer), true,
       0x00FF00, 0x00FF00},
      {"exempt from plot styles, still on paper",
       test::colourStyle(0xFFFFFF, kStyleColorByLayer | kStyleNoPlotStyle), true, 0x000000,
       0xFFFFFF},
      {"plot styles off", test::colourStyle(0xFFFFFF, 0, 7), false, 0x000000, 0xFFFFFF},
  };
  check(own, custom.data());

  // Screening works on the colour that the foreground rule leaves: 50 percent starts from black on
  // paper but from white on the canvas. The reverse order would screen white in both.
  const Case screening[] = {
      {"screened black ink", test::colourStyle(0xFFFFFF, kStyleColorByLayer), true,
       effectivePlotColor(0x000000, 50, false), effectivePlotColor(0xFFFFFF, 50, false)},
  };
  check(screening, screened.data());
}

TEST(PlotColor, TheEntryIsTheStoredIndexElseTheNearestColour) {
  // Red's nearest index is 1, so getting 42 shows that a stored index is used without looking at
  // the colour.
  EXPECT_EQ(plotStyleIndexOf(test::colourStyle(0xFF0000, 0, 42)), 42);
  EXPECT_EQ(plotStyleIndexOf(test::colourStyle(0xFF0000, 0)), 1);
  EXPECT_EQ(plotStyleIndexOf(test::colourStyle(0xFFFFFF, kStyleColorByLayer)), 7);
}

// The index of the last true colour is kept: one asked for after another, or after a stored
// index, gets its own nearest index, and the upper byte of a colour does not count.
TEST(PlotColor, EachTrueColourInARowGetsItsOwnNearestIndex) {
  struct Step {
    std::uint32_t color;
    std::uint8_t storedIndex;
    std::uint8_t expected;
  };
  // The order of the steps is the test. Blue is asked for twice to meet the kept index, then red
  // again to replace it. The stored 42 must not become the kept answer, nor may the green after it
  // receive red's 1. The second green differs in its upper byte and still gives 3.
  const Step steps[] = {
      {0xFF0000, 0, 1},   {0x0000FF, 0, 5}, {0x0000FF, 0, 5},   {0xFF0000, 0, 1},
      {0xFF0000, 42, 42}, {0x00FF00, 0, 3}, {0xAA00FF00, 0, 3}, {0xFFFFFF, 0, 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << step.color);
    EXPECT_EQ(plotStyleIndexOf(test::colourStyle(step.color, 0, step.storedIndex)), step.expected);
  }
}

}  // namespace
}  // namespace kv
