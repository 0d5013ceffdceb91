// The tab strip's geometry: which tabs show with the active one always among them, where the
// new-tab and overflow buttons go, the hidden tabs, and the cut titles.
#include "app/shell/layout/tab_strip_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/layout/layout.h"

namespace kv::ui {
namespace {

TEST(TabStripLayout, ThirtyTabsOnA900WideStripShowTheActiveOneLastWithTheOverflowButton) {
  const TabStripLayout strip = computeTabStripLayout(30, 20, 0.0f, 900.0f);
  ASSERT_EQ(strip.tabs.size(), 3u);
  const float expected[3][3] = {{18, 0, 208}, {19, 208, 416}, {20, 416, 624}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(strip.tabs[i].index, static_cast<std::uint64_t>(expected[i][0]));
    EXPECT_FLOAT_EQ(strip.tabs[i].x0, expected[i][1]);
    EXPECT_FLOAT_EQ(strip.tabs[i].x1, expected[i][2]);
  }
  EXPECT_FLOAT_EQ(strip.newTabLeft, 629.0f);
  EXPECT_FLOAT_EQ(strip.newTabRight, 659.0f);
  EXPECT_TRUE(strip.overflow);
  EXPECT_FLOAT_EQ(strip.overflowLeft, 870.0f);
  EXPECT_FLOAT_EQ(strip.overflowRight, 900.0f);
  EXPECT_EQ(strip.hidden, 27u);
  const std::vector<std::uint64_t> hidden = hiddenTabIndexes(strip, 30);
  ASSERT_EQ(hidden.size(), 27u);
  EXPECT_EQ(hidden.front(), 0u);
  EXPECT_EQ(hidden[17], 17u);
  EXPECT_EQ(hidden[18], 21u);
  EXPECT_EQ(hidden.back(), 29u);
}

TEST(TabStripLayout, AnActiveTabAmongTheFirstShownKeepsTheStripAtItsStart) {
  const TabStripLayout strip = computeTabStripLayout(30, 1, 0.0f, 900.0f);
  ASSERT_EQ(strip.tabs.size(), 3u);
  EXPECT_EQ(strip.tabs.front().index, 0u);
  // The last tab as the active one: the strip ends with it.
  EXPECT_EQ(computeTabStripLayout(30, 29, 0.0f, 900.0f).tabs.back().index, 29u);
}

TEST(TabStripLayout, OneTabInTheWindowsStripPutsTheNewTabButtonAt225) {
  Layout layout;
  layout.build(1500.0f, 920.0f, 1.0f, 1.0f, -1, false);
  const TabStripLayout strip =
      computeTabStripLayout(1, 0, layout.tabStrip.left, layout.tabStrip.right);
  ASSERT_EQ(strip.tabs.size(), 1u);
  EXPECT_FLOAT_EQ(strip.tabs[0].x0, 12.0f);
  EXPECT_FLOAT_EQ(strip.tabs[0].x1, 220.0f);
  EXPECT_FLOAT_EQ(strip.newTabLeft, 225.0f);
  EXPECT_FLOAT_EQ(strip.newTabRight, 255.0f);
  EXPECT_FALSE(strip.overflow);
  EXPECT_EQ(strip.hidden, 0u);
}

TEST(TabStripLayout, NoTabOrNoWidthGivesAnEmptyStrip) {
  for (const auto& [count, left, right] : {std::tuple<std::uint64_t, float, float>{0, 0.0f, 900.0f},
                                           {5, 100.0f, 100.0f},
                                           {5, 100.0f, 50.0f}}) {
    const TabStripLayout strip = computeTabStripLayout(count, 0, left, right);
    EXPECT_TRUE(strip.tabs.empty());
    EXPECT_FALSE(strip.overflow);
    EXPECT_EQ(strip.newTabLeft, strip.newTabRight);
    EXPECT_EQ(strip.hidden, 0u);
  }
}

TEST(TabStripLayout, AStripTooNarrowForOneTabStillPlacesTheActiveTab) {
  // 40 wide: the button takes 12 and the gap 1, leaving 27 for a tab of 27; with two tabs
  // only one fits and the overflow leaves 14, so the active tab is cut there.
  const TabStripLayout strip = computeTabStripLayout(2, 1, 0.0f, 40.0f);
  ASSERT_EQ(strip.tabs.size(), 1u);
  EXPECT_EQ(strip.tabs[0].index, 1u);
  EXPECT_FLOAT_EQ(strip.tabs[0].x1, 14.0f);
  EXPECT_EQ(strip.hidden, 1u);
  EXPECT_TRUE(strip.overflow);
}

TEST(TabStripLayout, TabsFittingAWidth) {
  EXPECT_EQ(tabsFittingWidth(21.9f, 208.0f), 0u);
  EXPECT_EQ(tabsFittingWidth(22.0f, 208.0f), 1u);
  EXPECT_EQ(tabsFittingWidth(207.0f, 208.0f), 1u);
  EXPECT_EQ(tabsFittingWidth(416.0f, 208.0f), 2u);
  EXPECT_EQ(tabsFittingWidth(623.9f, 208.0f), 2u);
}

TEST(TabStripTitles, AreCutByTheTabWidthCountingCodePoints) {
  const struct {
    const char* title;
    float width;
    const char* shown;
  } cases[] = {
      {"ABCDEFGH", 80.0f, "ABCD..."},
      {"ABCDEFG", 80.0f, "ABCDEFG"},
      {"ABCDEFGHIJKLMN", 100.0f, "ABCDEFGHIJ..."},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", 150.0f, "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 150.0f, "ABCDEFGHIJKLMNOPQRSTU..."},
      // Eight Hangul syllables, three bytes each: four of them stay whole.
      {"\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83\xEA\xB0\x84\xEA\xB0\x85\xEA\xB0\x86"
       "\xEA\xB0\x87",
       80.0f, "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shortTabTitle(c.title, c.width), c.shown) << c.title;
}

TEST(TabStripTitles, SourceColumnTitlesFallBackAndCutAfterThirteen) {
  EXPECT_EQ(shortSourceTabTitle(""), "Drawing");
  EXPECT_EQ(shortSourceTabTitle("ABCDEFGHIJKLM"), "ABCDEFGHIJKLM");
  EXPECT_EQ(shortSourceTabTitle("ABCDEFGHIJKLMN"), "ABCDEFGHIJ...");
}

}  // namespace
}  // namespace kv::ui
