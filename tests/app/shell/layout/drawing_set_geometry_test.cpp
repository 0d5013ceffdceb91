/*
 * Pins the pixel arithmetic of the drawing set view. layoutDrawingSetArea splits the window into
 * an outer area, a history column and a binder; the history and binder functions then place tabs,
 * buttons and sheet rows inside a panel rectangle, and the hit tests map a point back to one of
 * those parts. The hit test points are chosen from the rectangles that the placement tests expect,
 * so a change to a margin or pitch affects both.
 */
#include "app/shell/layout/drawing_set_geometry.h"

#include <gtest/gtest.h>

#include "app/shell/layout/layout.h"

namespace kv::ui {
namespace {

// The window's inputs at the default 1500x920 layout: right panel left - 12, tab strip bottom
// + 8, command area top - 8, canvas top, height and right edge.
DrawingSetArea defaultArea() {
  // The outer area is inset by 12 on both sides, 1196 - 2 * 12 = 1172 wide, and 808 - 91 = 717
  // high.
  return layoutDrawingSetArea(1196, 91, 808, 90, 714, 1199);
}

TEST(DrawingSetArea, DefaultWindowPutsTheBinderInTheCanvas) {
  const DrawingSetArea area = defaultArea();
  EXPECT_EQ(area.outer, (PixelRect{12, 91, 1172, 717}));
  EXPECT_EQ(area.binder, (PixelRect{234, 90, 965, 714}));  // canvas (234, 90, 1199, 804)
  EXPECT_EQ(area.history, (PixelRect{25, 90, 196, 714}));  // (25, 90, 221, 804)
  EXPECT_EQ(area.textSize, 12);
}

TEST(DrawingSetArea, SmallAndNarrowWindows) {
  // A tiny area keeps 320 wide and 80 high, columns at least 40 high.
  const DrawingSetArea tiny = layoutDrawingSetArea(100, 50, 60, 40, 10, 2000);
  EXPECT_EQ(tiny.outer, (PixelRect{12, 50, 320, 80}));
  EXPECT_EQ(tiny.binder.height, 40);
  EXPECT_EQ(tiny.binder.x, 12 + 320 - 256 - 8);
  EXPECT_EQ(tiny.history.width, 40);  // 320 - 256 - 3 x 8
  EXPECT_EQ(tiny.textSize, 9);

  // A canvas ending left of the binder pulls it in, and the history column gives way.
  const DrawingSetArea narrow = layoutDrawingSetArea(1196, 91, 808, 90, 714, 200);
  // The binder keeps at least 40 pixels, so it starts at 200 - 40 = 160. The history column starts
  // at 25 and stops 8 short of it: 160 - 8 - 25 = 127.
  EXPECT_EQ(narrow.binder.x, 160);
  EXPECT_EQ(narrow.binder.width, 40);
  EXPECT_EQ(narrow.history.width, 127);
  const DrawingSetArea squeezed = layoutDrawingSetArea(1196, 91, 808, 90, 714, 60);
  // The same sum is negative for a canvas ending at 60, and the width stops at 0.
  EXPECT_EQ(squeezed.history.width, 0);
}

TEST(HistoryPanel, TabsAndButtons) {
  const PixelRect panel{25, 90, 196, 714};
  // The button ends 8 above the panel's bottom edge: 804 - 8 - 33 = 763.
  EXPECT_EQ(historyFooterButton(panel, 1.0), (PixelRect{25, 763, 196, 33}));
  // Header 63, pitch 38, tabs 33 high.
  EXPECT_EQ(historyPageTab(panel, 0, 1.0), (PixelRect{25, 153, 196, 33}));
  EXPECT_EQ(historyPageTab(panel, 5, 1.0), (PixelRect{25, 343, 196, 33}));
  // At scale 1.5: header min(119, 95) = 95, pitch min(... , 57) = 57, tab height 50.
  EXPECT_EQ(historyPageTab(panel, 1, 1.5), (PixelRect{25, 90 + 95 + 57, 196, 50}));
  // A short panel: header 4, pitch from the 6-pixel floor.
  const PixelRect low{0, 0, 100, 20};
  EXPECT_EQ(historyPageTab(low, 2, 1.0), (PixelRect{0, 4 + 2, 100, 1}));
}

TEST(HistoryPanel, HitTest) {
  const PixelRect panel{25, 90, 196, 714};
  struct Case {
    const char* name;
    double x, y;
    int mode;
    // The second field of the hit is the page index for a tab, the given mode for the footer,
    // second button and bare panel, and -1 outside.
    HistoryHit hit;
  };
  const Case cases[] = {
      {"outside", 10, 400, 4, {kHistoryOutside, -1}},
      {"footer", 100, 780, 4, {kHistoryFooter, 4}},
      {"footer top edge", 25, 763, 3, {kHistoryFooter, 3}},
      {"second button in mode 4", 100, 730, 4, {kHistorySecondButton, 4}},
      {"second button in mode 1", 100, 720, 1, {kHistorySecondButton, 1}},
      {"no second button in mode 3", 100, 730, 3, {kHistoryPanel, 3}},
      {"tab 0", 100, 160, 2, {kHistoryPageTab, 0}},
      {"tab 5 bottom edge", 100, 376, 2, {kHistoryPageTab, 5}},
      {"between tabs", 100, 188, 2, {kHistoryPanel, 2}},
      {"panel body", 100, 500, 0, {kHistoryPanel, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hitTestHistoryPanel(panel, c.x, c.y, c.mode, 1.0), c.hit);
  }
  // The point lies on the left edge, which would count as inside, so this shows that a panel
  // without width is never hit.
  EXPECT_EQ(hitTestHistoryPanel(PixelRect{25, 90, 0, 714}, 25, 100, 4, 1.0), HistoryHit{});
}

TEST(BinderPanel, SevenHundredWide) {
  const PixelRect panel{100, 50, 700, 500};
  // Gap 4, margin 20, cell 162.
  EXPECT_EQ(binderGridButton(panel, 0), (PixelRect{120, 121, 162, 35}));
  // Four cells fill a row, (700 - 2 * 20 - 3 * 4) / 4 = 162, so button 5 is the second cell of the
  // second row, 166 right and 44 down from button 0.
  EXPECT_EQ(binderGridButton(panel, 5), (PixelRect{120 + 166, 165, 162, 35}));
  EXPECT_EQ(binderGridButton(panel, 8), (PixelRect{120, 209, 162, 35}));
  EXPECT_EQ(binderVisibleRows(panel), 3);
  EXPECT_EQ(binderSheetRow(panel, 2), (PixelRect{120, 50 + 280 + 76, 660, 33}));
  EXPECT_EQ(binderFooterButton(panel, false), (PixelRect{120, 505, 104, 32}));
  EXPECT_EQ(binderFooterButton(panel, true), (PixelRect{676, 505, 104, 32}));
}

TEST(BinderPanel, VisibleRowsFollowTheHeight) {
  struct Case {
    int height, rows;
  };
  // Rows are 38 apart and 350 of the height is taken by the rest: 500 gives 150 / 38 = 3 whole
  // rows, 388 is the first height with one, and 12 is the ceiling.
  const Case cases[] = {{0, 0}, {350, 0}, {387, 0}, {388, 1}, {500, 3}, {1000, 12}, {5000, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(binderVisibleRows(PixelRect{0, 0, 700, c.height}), c.rows);
  }
}

TEST(BinderPanel, HitTest) {
  const PixelRect panel{100, 50, 700, 500};
  struct Case {
    const char* name;
    double x, y;
    std::size_t sheets, first;
    // The action numbers of the grid buttons do not follow their indices: button 5 gives 15 and
    // button 8 gives 17. A sheet row reports its visible row plus first, so row 2 with first 2 is
    // sheet 4, and it hits nothing once that sum reaches the sheet count.
    BinderHit hit;
  };
  const Case cases[] = {
      {"outside", 50, 200, 5, 0, {}},
      {"button 0", 130, 130, 5, 0, {13, -1}},
      {"button 5", 300, 170, 0, 0, {15, -1}},
      {"button 8", 200, 230, 0, 0, {17, -1}},
      {"row 0", 200, 340, 5, 0, {kBinderActionSelectSheet, 0}},
      {"row 2 scrolled", 200, 410, 5, 2, {kBinderActionSelectSheet, 4}},
      {"row past the last sheet", 200, 410, 2, 0, {}},
      {"row past the last sheet when scrolled", 200, 410, 4, 2, {}},
      {"left footer", 150, 520, 5, 0, {kBinderActionPageUp, -1}},
      {"right footer", 700, 537, 5, 0, {kBinderActionPageDown, -1}},
      {"panel body", 450, 480, 5, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hitTestBinderPanel(panel, c.x, c.y, c.sheets, c.first), c.hit);
  }
}

}  // namespace
}  // namespace kv::ui
