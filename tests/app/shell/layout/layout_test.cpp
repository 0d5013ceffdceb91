/*
 * Builds the whole window layout from a size, two interface metrics, an open group and a ruler
 * switch, then compares the resulting rectangles with hand-computed ones. build fills the
 * rectangles, and the hit tests such as quickItemAt, groupButtonAt and statusSlotAt read them, so
 * a layout has to be built before it is queried. The same object may be built again, and the new
 * result must replace the old one completely.
 */
#include "app/shell/layout/layout.h"

#include <gtest/gtest.h>

#include "tests/app/shell/layout/rect_expect.h"

namespace kv::ui {
namespace {

using testing::Box;
using testing::rectNear;

// Both metrics are 1 here, so the expected numbers in the tests are the unscaled sizes. An
// openGroup of -1 means that no flyout is open.
Layout defaultLayout(bool rulers = false, int openGroup = -1) {
  Layout layout;
  layout.build(1500.0f, 920.0f, 1.0f, 1.0f, openGroup, rulers);
  return layout;
}

TEST(Layout, DefaultWindowRectangles) {
  const Layout layout = defaultLayout();
  struct Case {
    const char* name;
    platform::CanvasRect actual;
    // Boxes give left, top, right and bottom, not a width and height. The two split buttons, for
    // example, share the row from 365 to 625 with a gap of 6: (260 - 6) / 2 = 127 each, giving 365
    // to 492 and 498 to 625.
    Box expected;
  };
  const Case cases[] = {
      {"top bar", layout.ribbonBar, {0, 0, 1500, 46}},
      {"logo", layout.logoTile, {8, 5, 40, 37}},
      {"tab strip", layout.tabStrip, {12, 51, 1488, 83}},
      {"rail", layout.ribbonTabColumn, {12, 90, 58, 804}},
      {"canvas", layout.canvas, {67, 90, 1199, 804}},
      {"side panel", layout.sidePanel, {1208, 90, 1488, 804}},
      {"command area", layout.commandLine, {12, 816, 1488, 882}},
      {"command edit", layout.searchBox, {130, 844, 1470, 872}},
      {"status bar", layout.statusBar, {0, 890, 1500, 920}},
      {"split switch", layout.splitToggle, {14, 776, 62, 802}},
      {"pane B", layout.paneButtonB, {14, 746, 62, 772}},
      {"pane A", layout.paneButtonA, {14, 716, 62, 742}},
      {"Save", layout.quickItems[0].rect, {52, 8, 140, 40}},
      {"REPORT", layout.quickItems[6].rect, {716, 8, 804, 40}},
      {"quick bar", layout.quickBar, {52, 8, 804, 40}},
      {"Views popover", layout.viewControlPanel, {356, 47, 634, 177}},
      {"split view row", layout.splitViewRow, {365, 87, 625, 129}},
      {"vertical", layout.verticalButton, {365, 136, 492, 168}},
      {"horizontal", layout.horizontalButton, {498, 136, 625, 168}},
      {"grid-snap popover", layout.gridSnapPopover.panel, {1140, 740, 1392, 882}},
      {"spacing field", layout.gridSnapPopover.spacingField, {1222, 782, 1306, 808}},
      {"spacing decrease", layout.gridSnapPopover.spacingDecrease, {1314, 782, 1342, 808}},
      {"spacing increase", layout.gridSnapPopover.spacingIncrease, {1356, 782, 1384, 808}},
      {"polar field", layout.gridSnapPopover.polarField, {1222, 817, 1306, 843}},
      {"reset", layout.gridSnapPopover.reset, {1152, 851, 1380, 873}},
      {"status slot 0", layout.statusSlots[0], {1208, 895, 1238, 915}},
      {"status slot 6", layout.statusSlots[6], {1412, 895, 1442, 915}},
      {"status slot 7", layout.statusSlots[7], {1446, 895, 1498, 915}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(rectNear(c.actual, c.expected));
  }
  // Parts that are switched off are left as empty rectangles.
  EXPECT_TRUE(layout.rulerTop.isEmpty());
  EXPECT_TRUE(layout.rulerCorner.isEmpty());
  EXPECT_TRUE(layout.versionStoreNav.isEmpty());
  EXPECT_EQ(layout.width, 1500.0f);
  EXPECT_EQ(layout.height, 920.0f);
}

TEST(Layout, RailRowsAreFortyEightHighEveryFiftyFour) {
  const Layout layout = defaultLayout();
  for (int i = 0; i < kRailRowCount; ++i) {
    SCOPED_TRACE(i);
    // Row 0 starts 4 below the rail's top at 90, and the 6 units between rows belong to no button.
    const float top = 94.0f + 54.0f * static_cast<float>(i);
    EXPECT_TRUE(rectNear(layout.groupButtons[i].rect, {12, top, 58, top + 48}));
    EXPECT_EQ(layout.groupButtons[i].groupId, i);
    EXPECT_EQ(layout.groupButtons[i].label, kRibbonGroupNames[i]);
  }
}

TEST(Layout, QuickBarHoldsTheSevenButtonsInOrder) {
  const Layout layout = defaultLayout();
  ASSERT_EQ(layout.quickItems.size(), kQuickBar.size());
  // Widths differ from button to button, but the gap stays 8: the first ends at 140 and the second
  // starts at 148.
  const float lefts[] = {52, 148, 260, 356, 452, 604, 716};
  const float rights[] = {140, 252, 348, 444, 596, 708, 804};
  for (std::size_t i = 0; i < kQuickBar.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.quickItems[i].command, kQuickBar[i].command);
    EXPECT_EQ(layout.quickItems[i].group, kQuickBarGroup);
    EXPECT_EQ(layout.quickItems[i].kind, kRibbonSmall);
    EXPECT_TRUE(rectNear(layout.quickItems[i].rect, {lefts[i], 8, rights[i], 40}));
  }
}

// Other sizes and interface metrics, worked out by hand from the chrome formulas.
TEST(Layout, RectanglesFollowSizeAndMetrics) {
  struct Case {
    const char* name;
    // Button scale sizes the buttons and spacing sizes the margins and bars. With 1.2 and 1.5,
    // Save starts at 52 * 1.5 = 78 and is 88 * 1.2 = 105.6 wide, ending at 183.6, while the status
    // bar is 30 * 1.5 = 45 high. The last case passes 9 and 0.1, which must act as 1.6 and 0.65:
    // Save is then 88 * 1.6 = 140.8 wide and the status bar 30 * 0.65 = 19.5 high.
    float width, height, buttonScale, spacing;
    Box canvas, sidePanel, searchBox, statusBar, save;
  };
  const Case cases[] = {
      {"1200x700",
       1200,
       700,
       1.0f,
       1.0f,
       {67, 90, 899, 584},
       {908, 90, 1188, 584},
       {130, 624, 1170, 652},
       {0, 670, 1200, 700},
       {52, 8, 140, 40}},
      {"2400 wide keeps the panel at 360",
       2400,
       920,
       1.0f,
       1.0f,
       {67, 90, 2019, 804},
       {2028, 90, 2388, 804},
       {130, 844, 2370, 872},
       {0, 890, 2400, 920},
       {52, 8, 140, 40}},
      {"buttons 1.2, spacing 1.5",
       1500,
       920,
       1.2f,
       1.5f,
       {86.7, 135, 1188.5, 746},
       {1202, 135, 1482, 746},
       {195, 806, 1455, 848},
       {0, 875, 1500, 920},
       {78, 15, 183.6, 53.4}},
      {"metrics clamped to 1.6 and 0.65",
       1500,
       920,
       9.0f,
       0.1f,
       {7.8 + 73.6 + 5.85, 59 + 28.6, 1500 - 7.8 - 280 - 5.85, 920 - 67.6 - 7.8},
       {1500 - 7.8 - 280, 59 + 28.6, 1500 - 7.8, 920 - 67.6 - 7.8},
       {7.8 + 76.7, 920 - 67.6 + 18.2, 1500 - 7.8 - 11.7, 920 - 31.2},
       {0, 920 - 19.5, 1500, 920},
       {33.8, 3.9, 33.8 + 140.8, 3.9 + 51.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    layout.build(c.width, c.height, c.buttonScale, c.spacing, -1, false);
    EXPECT_TRUE(rectNear(layout.canvas, c.canvas));
    EXPECT_TRUE(rectNear(layout.sidePanel, c.sidePanel));
    EXPECT_TRUE(rectNear(layout.searchBox, c.searchBox));
    EXPECT_TRUE(rectNear(layout.statusBar, c.statusBar));
    EXPECT_TRUE(rectNear(layout.quickItems[0].rect, c.save));
  }
}

TEST(Layout, RulersCutTheCanvasButLeaveFortyUnits) {
  const Layout on = defaultLayout(true);
  // The top band takes 30 and the right band 56: 90 + 30 = 120 and 1199 - 56 = 1143.
  EXPECT_TRUE(rectNear(on.canvas, {67, 120, 1143, 804}));
  EXPECT_TRUE(rectNear(on.rulerTop, {67, 90, 1143, 120}));
  EXPECT_TRUE(rectNear(on.rulerRight, {1143, 120, 1199, 804}));
  EXPECT_TRUE(rectNear(on.rulerCorner, {1143, 90, 1199, 120}));

  // A canvas 80 wide and 60 high keeps 40 of each beside the bands.
  Layout small;
  small.build(448.0f, 266.0f, 1.0f, 1.0f, -1, true);
  // Full bands would leave 80 - 56 = 24 by 60 - 30 = 30, so they shrink to 40 wide and 20 high
  // instead.
  EXPECT_TRUE(rectNear(small.canvas, {67, 110, 107, 150}));
  EXPECT_TRUE(rectNear(small.rulerCorner, {107, 90, 147, 110}));

  // Switching the rulers off again empties the bands.
  Layout layout = on;
  layout.build(1500.0f, 920.0f, 1.0f, 1.0f, -1, false);
  EXPECT_TRUE(rectNear(layout.canvas, {67, 90, 1199, 804}));
  EXPECT_TRUE(layout.rulerRight.isEmpty());
}

TEST(Layout, ViewsPopoverStaysInsideANarrowWindow) {
  Layout layout;
  layout.build(500.0f, 600.0f, 1.0f, 1.0f, -1, false);
  // The popover is 278 wide and normally starts under its button at 356. Here it would overrun the
  // window, so its right edge moves to 500 - 12 = 488 and its left to 210.
  EXPECT_TRUE(rectNear(layout.viewControlPanel, {210, 47, 488, 177}));
  layout.build(200.0f, 600.0f, 1.0f, 1.0f, -1, false);
  // Even 200 - 12 - 278 is negative now, so the left margin wins and the popover overruns on the
  // right.
  EXPECT_FLOAT_EQ(layout.viewControlPanel.left, 12.0f);
}

TEST(Layout, QuickItemHitTestIncludesEdges) {
  const Layout layout = defaultLayout();
  struct Case {
    float x, y;
    const char* command;  // null: none
  };
  const Case cases[] = {
      {52, 8, "SAVE"},      {140, 40, "SAVE"},  {144, 24, nullptr}, {148, 8, "$SHARE"},
      {804, 40, "$REPORT"}, {805, 20, nullptr}, {100, 41, nullptr}, {51.9f, 20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    // The returned pointer refers to an entry of the layout's own quickItems, so it is usable only
    // while that layout lives and is not rebuilt.
    const RibbonItem* item = layout.quickItemAt(c.x, c.y);
    if (c.command == nullptr) {
      EXPECT_EQ(item, nullptr);
    } else {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->command, c.command);
    }
  }
}

TEST(Layout, GroupButtonHitTest) {
  const Layout layout = defaultLayout();
  struct Case {
    float x, y;
    int group;
  };
  // Row 0 covers 94 to 142 and row 1 starts at 148, so 145 falls in the gap. Row 8 starts at 94 +
  // 8 * 54 = 526 and ends at 574, which puts 580 below the rail.
  const Case cases[] = {
      {12, 94, 0},  {58, 142, 0},  {30, 145, -1}, {30, 148, 1},
      {30, 526, 8}, {30, 580, -1}, {59, 100, -1}, {11, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(layout.groupButtonAt(c.x, c.y), c.group);
  }
}

// In a window too low for the rail, the rows collapse onto one line: the last one wins.
TEST(Layout, GroupButtonHitTestSearchesFromTheLast) {
  Layout layout;
  layout.build(800.0f, 150.0f, 1.0f, 1.0f, -1, false);
  const platform::CanvasRect& row = layout.groupButtons[0].rect;
  ASSERT_EQ(row.height(), 0.0f);
  // Edges count as inside, so a row without height is still hit on its line. All nine rows share
  // that line, and only a search from the end returns 8.
  EXPECT_EQ(layout.groupButtonAt(row.left, row.top), 8);
}

TEST(Layout, StatusSlotHitTestIncludesEdges) {
  const Layout layout = defaultLayout();
  struct Case {
    float x, y;
    int slot;
  };
  // Slots 0 to 6 are 30 wide and start every 34, so slot 2 begins at 1208 + 68 = 1276 and 1240
  // lies in a gap. Slot 7 is wider, from 1446 to 1498.
  const Case cases[] = {
      {1208, 895, 0}, {1238, 915, 0}, {1240, 905, -1}, {1242, 905, 1},  {1276, 905, 2},
      {1446, 905, 7}, {1498, 915, 7}, {1499, 905, -1}, {1220, 894, -1}, {1207, 905, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(layout.statusSlotAt(c.x, c.y), c.slot);
  }
}

TEST(Layout, OpenGroupOutsideTheRailMeansNone) {
  // 9 is the first index past the rail's last row, 8.
  for (const int group : {-1, 9, 100, -7}) {
    SCOPED_TRACE(group);
    const Layout layout = defaultLayout(false, group);
    EXPECT_EQ(layout.openGroup, -1);
    EXPECT_TRUE(layout.flyoutItems.empty());
    EXPECT_FALSE(layout.flyout.valid);
    // This point lies on the first rail row, which must not count as part of a flyout.
    EXPECT_FALSE(layout.isInsideOpenFlyout(20.0f, 100.0f));
  }
}

}  // namespace
}  // namespace kv::ui
