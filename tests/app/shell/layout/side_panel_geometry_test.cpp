/*
 * Checks the right side panel's geometry: the tab row, the result and layer rows, the colour
 * picker, the Lisp page and the command flap. The functions take the panel's rectangle, so the
 * expected figures are offsets from its edges, for the most part those of kSidePanel, 280 wide and
 * 714 high. Layout and hit tests are checked on the same rows, because a press has to land on what
 * was laid out. Several cases step just past an end or into a gap, where the answer must be no
 * row.
 */
#include "app/shell/layout/side_panel_geometry.h"

#include <gtest/gtest.h>

#include "tests/app/shell/layout/rect_expect.h"

namespace kv::ui {
namespace {

using testing::rectNear;

// The default window's right panel.
constexpr platform::CanvasRect kSidePanel{1208, 90, 1488, 804};

// The content lies 16 in from both panel edges and is 248 wide, so two halves of 120 leave 8
// between them.
TEST(SidePanelFrame, TabsSpanTheContentWidthAndTheBandPicksOne) {
  const SidePanelFrame f = sidePanelFrame(kSidePanel);
  EXPECT_FLOAT_EQ(f.left, 1224);
  EXPECT_FLOAT_EQ(f.right, 1472);
  EXPECT_FLOAT_EQ(f.half, 120);
  EXPECT_TRUE(rectNear(f.tab(0), {1224, 98, 1224 + 248.0f / 7, 122}));
  EXPECT_FLOAT_EQ(f.tab(6).right, 1472);  // 248 is not a multiple of 7
  EXPECT_TRUE(rectNear(f.rightHalf(52, 28), {1352, 142, 1472, 170}));
  // The press band runs from 98 to 128 with both ends included, 6 further down than the tabs
  // themselves. At x 1472 the offset divided by the tab width comes to 7, so the index has to be
  // held at 6.
  const struct {
    float x, y;
    std::optional<int> tab;
  } presses[] = {{1224, 98, 0},  {1224, 128, 0},  {1300, 110, 2}, {1471.9f, 110, 6},
                 {1472, 110, 6}, {1223, 110, {}}, {1300, 97, {}}, {1300, 128.5f, {}}};
  for (const auto& p : presses) {
    SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
    EXPECT_EQ(sidePanelTabAt(kSidePanel, p.x, p.y), p.tab);
  }
}

TEST(SidePanelFrame, SuchRowsAndLayerRowsStopWhereTheyShould) {
  const SidePanelFrame f = sidePanelFrame(kSidePanel);
  // Rows start 154 below the panel's top and are 34 high in steps of 38. Row 8 answers, but row 9
  // does not, though ten results exist.
  EXPECT_TRUE(rectNear(suchResultRow(f, 8), {1224, 90 + 154 + 8 * 38, 1472, 90 + 188 + 8 * 38}));
  EXPECT_EQ(suchResultRowAt(kSidePanel, 10, 1300, 90 + 154 + 8 * 38 + 1), 8u);
  EXPECT_EQ(suchResultRowAt(kSidePanel, 10, 1300, 90 + 154 + 9 * 38 + 1), std::nullopt);
  EXPECT_EQ(suchResultRowAt(kSidePanel, 2, 1300, 90 + 154 + 2 * 38 + 1), std::nullopt);
  EXPECT_EQ(suchResultRowAt(kSidePanel, 2, 1300, 90 + 154 + 35), std::nullopt);  // the gap

  // (804 - 8 - 290) / 32: fifteen rows fit.
  EXPECT_EQ(visibleLayerRows(kSidePanel, 100), 15u);
  EXPECT_EQ(visibleLayerRows(kSidePanel, 3), 3u);
  // Row 15 would run from 770 to 802, past the list's end at 796, so a press there finds nothing
  // even with 100 layers.
  EXPECT_EQ(layerRowAt(kSidePanel, 100, 290 + 14 * 32 + 1), 14u);
  EXPECT_EQ(layerRowAt(kSidePanel, 100, 290 + 15 * 32 + 1), std::nullopt);
  EXPECT_EQ(layerRowAt(kSidePanel, 100, 289), std::nullopt);
  const platform::CanvasRect shortPanel{1208, 90, 1488, 90 + 239.9f};
  // 329.9 - 8 - 290 = 31.9, just short of one row of 32.
  EXPECT_EQ(visibleLayerRows(shortPanel, 5), 0u);
  EXPECT_EQ(visibleLayerRows({1208, 90, 1488, 60}, 5), 0u);  // upside down
}

TEST(SidePanelFrame, ThePickerKeepsToThePanelOrItsLeftEdge) {
  const LayerColorPickerGeometry wide = layerColorPickerGeometry(kSidePanel);
  EXPECT_TRUE(rectNear(wide.card, {1288, 234, 1480, 434}));
  EXPECT_FLOAT_EQ(wide.centre.x, 1368);
  EXPECT_FLOAT_EQ(wide.centre.y, 330);
  EXPECT_TRUE(rectNear(wide.valueBar, {1448, 274, 1464, 386}));
  // Aligned to the right, the 192-wide card would start at 1500 - 8 - 192 = 1300. The left margin
  // of 8 wins and moves it to 1308.
  const LayerColorPickerGeometry narrow = layerColorPickerGeometry({1300, 90, 1500, 804});
  EXPECT_FLOAT_EQ(narrow.card.left, 1308);
}

TEST(LispPanel, FixedRectangles) {
  const LispLibraryPanelLayout page = layoutLispPanel(kSidePanel, 0, 0, std::nullopt);
  EXPECT_TRUE(rectNear(page.objectTab, {1224, 142, 1344, 170}));
  EXPECT_TRUE(rectNear(page.lispTab, {1352, 142, 1472, 170}));
  EXPECT_TRUE(rectNear(page.hintBox, {1224, 212, 1472, 254}));
  EXPECT_TRUE(rectNear(page.folderBox, {1224, 258, 1472, 298}));
  EXPECT_TRUE(rectNear(page.openFolderButton, {1224, 302, 1344, 330}));
  EXPECT_TRUE(rectNear(page.rescanButton, {1352, 302, 1472, 330}));
  EXPECT_TRUE(page.rows.empty());
  EXPECT_FLOAT_EQ(page.listBottom, 340);
  // The buttons follow the end of the list: 340 + 104 = 444 here, and 554 + 104 = 658 when an
  // entry is open.
  EXPECT_TRUE(rectNear(page.loadButton, {1224, 444, 1344, 472}));
  EXPECT_TRUE(rectNear(page.decisionRows[0], {1224, 234, 1472, 266}));
  EXPECT_TRUE(rectNear(page.decisionRows[3], {1224, 354, 1472, 386}));
}

TEST(LispPanel, SelectedEntryShowsThreeRowsAndADetailBox) {
  const LispLibraryPanelLayout page = layoutLispPanel(kSidePanel, 10, 0, 1);
  ASSERT_EQ(page.rows.size(), 3u);
  EXPECT_TRUE(rectNear(page.rows[0].row, {1224, 336, 1472, 364}));
  EXPECT_TRUE(page.rows[0].detail.isEmpty());
  EXPECT_TRUE(page.rows[1].selected);
  // The detail box is indented by 4 and pushes the next row down to 6 below its end, at 518.
  EXPECT_TRUE(rectNear(page.rows[1].detail, {1228, 400, 1472, 512}));
  EXPECT_FLOAT_EQ(page.rows[1].detail.height(), 112);
  EXPECT_TRUE(rectNear(page.rows[2].row, {1224, 518, 1472, 546}));
  EXPECT_FLOAT_EQ(page.listBottom, 554);
  EXPECT_TRUE(rectNear(page.setKeyButton, {1352, 658, 1472, 686}));
  EXPECT_EQ(lispPanelVisibleEntries(1), 3);
  EXPECT_EQ(lispPanelVisibleEntries(std::nullopt), 5);
}

TEST(LispPanel, RowsStopAtTheListEnd) {
  struct Case {
    std::size_t count, first;
    std::optional<std::size_t> selected;
    std::size_t rows, firstEntry;
  };
  // Starting at 9 in a list of 7 must give no rows; 7 - 9 in std::size_t would wrap to a huge
  // count.
  const Case cases[] = {
      {10, 0, std::nullopt, 5, 0},
      {7, 5, std::nullopt, 2, 5},
      {7, 9, std::nullopt, 0, 0},
      {10, 4, 0, 3, 4},  // a selection out of view still leaves room for three
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " from " << c.first);
    const LispLibraryPanelLayout page = layoutLispPanel(kSidePanel, c.count, c.first, c.selected);
    ASSERT_EQ(page.rows.size(), c.rows);
    if (c.rows > 0) {
      EXPECT_EQ(page.rows[0].entry, c.firstEntry);
    }
  }
}

TEST(CommandFlap, DefaultSidePanel) {
  const CommandBrowserLayout flap = layoutCommandFlap(kSidePanel, 0.0f, 1.0f);
  // The flap starts 0.54 of the way down the panel, 90 + 0.54 * 714 = 475.56, is 116 high and
  // stays 8 in from the sides.
  EXPECT_TRUE(rectNear(flap.panel, {1216, 475.56, 1480, 591.56}));
  EXPECT_TRUE(rectNear(flap.dragGrip, {1224, 509.56, 1472, 521.56}));
  EXPECT_TRUE(rectNear(flap.closeBox, {1445, 478.56, 1478, 507.56}));
  EXPECT_TRUE(rectNear(flap.toggleBox, {1318, 478.56, 1441, 507.56}));
  EXPECT_TRUE(rectNear(flap.titleBox, {1226, 482.56, 1470, 504.56}));
  EXPECT_FALSE(flap.expanded);
  EXPECT_TRUE(flap.wideEnoughForToggle);
  EXPECT_FALSE(flap.wide);
}

TEST(CommandFlap, DraggedWidthsAndLimits) {
  struct Case {
    const char* name;
    platform::CanvasRect panel;
    float extra, scale;
    float titleRight, bottom;
    bool toggle;
  };
  // A drag of 40 makes the flap 156 high, and one of 1000 stops at 804 - 8 = 796. A scale of 0.1
  // is raised to 0.25, which turns the side margin of 8 into 2, the height of 116 into 29 and the
  // title's offset of 126 into 31.5.
  const Case cases[] = {
      {"expanded and wide", kSidePanel, 40, 1, 1480 - 166, 475.56f + 156, true},
      {"dragged to the limit", kSidePanel, 1000, 1, 1480 - 166, 796, true},
      {"negative drag counts as none", kSidePanel, -50, 1, 1470, 591.56f, true},
      {"wider at rest", {1000, 90, 1400, 804}, 0, 1, 1392 - 126, 591.56f, true},
      {"narrow and expanded", {1000, 90, 1200, 804}, 40, 1, 1192 - 39, 631.56f, false},
      {"scale floor 0.25",
       {1000, 90, 1200, 804},
       0,
       0.1f,
       1198 - 31.5f,
       90 + 0.54f * 714 + 29,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandBrowserLayout flap = layoutCommandFlap(c.panel, c.extra, c.scale);
    EXPECT_NEAR(flap.titleBox.right, c.titleRight, 1e-3);
    EXPECT_NEAR(flap.panel.bottom, c.bottom, 1e-3);
    EXPECT_EQ(!flap.toggleBox.isEmpty(), c.toggle);
  }
}

// A sliver of a panel: the title box never ends left of its start, the flap never inverts.
TEST(CommandFlap, TinyPanelStaysOrdered) {
  // Margins of 8 on both sides of a panel 10 wide would give 108 to 102, so the edges need holding
  // in order. Equal edges, an empty box, are accepted.
  const CommandBrowserLayout flap = layoutCommandFlap({100, 100, 110, 120}, 50, 1);
  EXPECT_GE(flap.titleBox.right, flap.titleBox.left);
  EXPECT_GE(flap.panel.right, flap.panel.left);
  EXPECT_GE(flap.panel.bottom, flap.panel.top);
}

}  // namespace
}  // namespace kv::ui
