/*
 * Checks the ribbon's command table, the flyout a rail button opens, the split of the rail into
 * rows, step rounding and icon lookup against figures worked out by hand. The flyout is reached in
 * two ways: through Layout::build, which turns table rows into tiles and keeps the scroll offset
 * between builds, and through layoutRibbonFlyout, which takes bare spans, rectangles and scales.
 * Layout tests get a fresh object from openGroup; the scroll test then rebuilds that same object,
 * because the offset and the group it belongs to carry over from one build to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "app/shell/layout/ribbon_geometry.h"
#include "app/shell/layout/ribbon_tables.h"
#include "core/geometry/quantize.h"
#include "tests/app/shell/layout/rect_expect.h"

namespace kv::ui {
namespace {

using testing::Box;
using testing::rectNear;

// The same number serves as build's group argument and as the index into groupButtons.
constexpr int kModify = 3;
constexpr int kOutput = 7;
constexpr int kTools = 8;

// A new Layout had no group open before this one, so its flyout starts at offset 0. A group of -1
// opens none.
Layout openGroup(int group, float width = 1500.0f, float height = 920.0f) {
  Layout layout;
  layout.build(width, height, 1.0f, 1.0f, group, false);
  return layout;
}

// Keeps the tile order, so a caller can compare the whole sequence as well as look for one
// command.
std::vector<std::string> commandsOf(const Layout& layout) {
  std::vector<std::string> commands;
  for (const RibbonItem& item : layout.flyoutItems)
    commands.push_back(item.command);
  return commands;
}

bool holds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(RibbonTables, SeventyFourRowsOverNineGroups) {
  EXPECT_EQ(ribbonCommandRows().size(), 74u);
  // A set drops repeats, so the comparison fails both for a group left without rows and for a row
  // whose id lies outside 0 to 8.
  std::set<int> groups;
  for (const RibbonCommandRow& row : ribbonCommandRows())
    groups.insert(row.groupId);
  EXPECT_EQ(groups, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Placement follows the group id, not the group text; the rows other controls carry are absent.
TEST(RibbonFlyout, TilesFollowTheGroupId) {
  const Layout output = openGroup(kOutput);
  const std::vector<std::string> outputCommands = commandsOf(output);
  EXPECT_EQ(outputCommands.size(), 18u);
  EXPECT_TRUE(holds(outputCommands, "LAYERIMPORT"));
  EXPECT_FALSE(holds(outputCommands, "PLOT"));
  EXPECT_FALSE(holds(outputCommands, "CTBTOGGLE"));
  EXPECT_FALSE(holds(outputCommands, "LEAKSIM"));
  const auto layersIn = std::find_if(output.flyoutItems.begin(), output.flyoutItems.end(),
                                     [](const RibbonItem& i) { return i.label == "LAYERS IN"; });
  // Stops the test if the tile is missing, since the next line dereferences the iterator.
  ASSERT_NE(layersIn, output.flyoutItems.end());
  // The tile sits in group 7 although its group text reads "Layers", which shows that the text did
  // not decide its place.
  EXPECT_EQ(layersIn->group, "Layers");

  const Layout tools = openGroup(kTools);
  const std::vector<std::string> toolCommands = commandsOf(tools);
  // The whole vector is compared, so the order of the tiles counts and an extra one fails.
  EXPECT_EQ(toolCommands, (std::vector<std::string>{"LEAKSIM", "PURGE", "GUMBALL", "$REFRESH"}));
}

TEST(RibbonFlyout, ModifyRowsAtTheDefaultWindow) {
  const Layout layout = openGroup(kModify);
  ASSERT_TRUE(layout.flyout.valid);
  EXPECT_EQ(layout.openGroup, kModify);
  // The height is a header of 44 (258 to 302), six rows of 54 with five gaps of 7, which is 359,
  // and a margin of 12: 258 + 415 = 673.
  EXPECT_TRUE(rectNear(layout.flyout.panel, {68, 258, 384, 673}));
  EXPECT_TRUE(rectNear(layout.groupButtons[kModify].panel, {68, 258, 384, 673}));
  EXPECT_TRUE(layout.groupButtons[kModify - 1].panel.isEmpty());
  EXPECT_TRUE(rectNear(layout.flyout.viewport, {80, 302, 372, 661}));
  EXPECT_TRUE(layout.flyout.scrollTrack.width() == 0.0);  // nothing overflows

  // Spans 6 6 6 6 6 6 4 4 4 4 4 4 4 3 give rows of 2, 2, 2, 3, 3 and 2 tiles.
  ASSERT_EQ(layout.flyoutItems.size(), 14u);
  // A new top starts a new row. This relies on the tiles of one row sharing exactly the same top,
  // and on the first tile not lying at -1, because an entry must be pushed before back() is used.
  std::vector<int> perRow;
  float lastTop = -1.0f;
  for (const RibbonItem& item : layout.flyoutItems) {
    if (item.rect.top != lastTop) perRow.push_back(0);
    ++perRow.back();
    lastTop = item.rect.top;
  }
  EXPECT_EQ(perRow, (std::vector<int>{2, 2, 2, 3, 3, 2}));
  // The viewport's 292 less eleven gaps of 6, shared by 12 columns, is about 18.83. A tile also
  // covers the gaps inside its span, so span 6 is 6 * 18.83 + 5 * 6 = 143 wide.
  const double column = (292.0 - 66.0) / 12.0;
  EXPECT_TRUE(rectNear(layout.flyoutItems[0].rect, {80, 302, 80 + 6 * column + 30, 356}));
  // The last tile, of span 3, follows a span of 4 in the sixth row: four columns with their gaps
  // lie to its left and five row steps of 61 above it.
  EXPECT_TRUE(rectNear(layout.flyoutItems[13].rect,
                       {80 + 4 * (column + 6), 302 + 5 * 61,
                        80 + 4 * (column + 6) + 3 * column + 12, 302 + 5 * 61 + 54}));
}

TEST(RibbonFlyout, ConnectorJoinsTheRailButtonToThePanel) {
  const Layout layout = openGroup(kModify);
  const RibbonFlyoutLayout& f = layout.flyout;
  // Anchor (12, 256, 58, 304): half-heights 15.36 and 22.36, panel-side centre 284.36.
  EXPECT_TRUE(rectNear(f.connectorBounds, {58, 262, 68, 306.72}));
  // 264.64 is the button's centre, 280, less 15.36. A tolerance of 1e-9 is finer than float can
  // resolve at this size, so the points have to be kept in double.
  EXPECT_NEAR(f.connectorUpper.points[0].y, 264.64, 1e-9);
  EXPECT_NEAR(f.connectorUpper.points[1].x, 58 + 10.0 / 3.0, 1e-9);
  EXPECT_NEAR(f.connectorUpper.points[1].y, 264.64, 1e-9);
  // Centred on 280, the panel end of the band would start at 257.64, above the panel's top of 258.
  // It starts at 262 instead and keeps its full height of 44.72.
  EXPECT_NEAR(f.connectorUpper.points[2].y, 262, 1e-9);
  EXPECT_NEAR(f.connectorLower.points[3].y, 306.72, 1e-9);
}

// The hit area is the open button, the panel and the curved band between them, not the band's
// bounding box. At x 63, halfway across, the band runs from about 263.3 to 301, so y 262 and y 306
// miss although connectorBounds reaches from 262 to 306.72.
TEST(RibbonFlyout, InsideOpenFlyout) {
  const Layout layout = openGroup(kModify);
  struct Case {
    const char* name;
    float x, y;
    bool inside;
  };
  // The panel's right and bottom edges count as inside, unlike those of a tile.
  const Case cases[] = {
      {"rail button", 20, 260, true},
      {"other rail button", 20, 200, false},
      {"panel", 200, 400, true},
      {"panel corner", 384, 673, true},
      {"right of the panel", 390, 400, false},
      {"band middle", 63, 284, true},
      {"above the band", 63, 262, false},
      {"below the band", 63, 306, false},
      {"band at the rail edge", 58.5f, 266, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout.isInsideOpenFlyout(c.x, c.y), c.inside);
  }
  // With no group open, the point that hit the rail button above is outside.
  EXPECT_FALSE(openGroup(-1).isInsideOpenFlyout(20, 260));
}

TEST(RibbonFlyout, TileHitTestExcludesRightAndBottomEdges) {
  const Layout layout = openGroup(kModify);
  const platform::CanvasRect first = layout.flyoutItems[0].rect;
  // A null result means no tile, so this must stop the test before the next line reads through the
  // pointer.
  ASSERT_NE(layout.flyoutItemAt(first.left, first.top), nullptr);
  EXPECT_EQ(layout.flyoutItemAt(first.left, first.top)->command, "TRIM");
  EXPECT_EQ(layout.flyoutItemAt(first.right, first.top + 1), nullptr);    // the column gap
  EXPECT_EQ(layout.flyoutItemAt(first.left + 1, first.bottom), nullptr);  // the row gap
  EXPECT_EQ(layout.flyoutItemAt(first.left - 1, first.top + 1), nullptr);
  EXPECT_EQ(layout.flyoutItemAt(20, 260), nullptr);  // the rail button is no tile
}

// At 1500x500 Modify's six rows overflow a viewport of 270.
TEST(RibbonFlyout, ScrollOffsetIsClampedAndSurvivesWhileTheGroupStaysOpen) {
  Layout layout = openGroup(kModify, 1500.0f, 500.0f);
  ASSERT_TRUE(layout.flyout.valid);
  // Six rows need 359, so 359 - 270 = 89 can be scrolled, and the thumb is 270 * 270 / 359 =
  // 203.064 high.
  EXPECT_NEAR(layout.flyout.viewport.height(), 270.0, 1e-3);
  EXPECT_NEAR(layout.flyout.scrollThumb.height(), 203.0640, 1e-3);
  // The track is 3 wide and lies in the margin to the right of the viewport, clear of the tiles.
  EXPECT_NEAR(layout.flyout.scrollTrack.left, layout.flyout.panel.right - 7.8, 1e-9);
  EXPECT_NEAR(layout.flyout.scrollTrack.right, layout.flyout.panel.right - 4.8, 1e-9);
  EXPECT_EQ(layout.flyoutScroll, 0.0);
  // A wheel notch scrolls one tile row: 54 + 7 at the default scales.
  EXPECT_NEAR(layout.flyout.scrollRange, 89.0, 1e-3);
  EXPECT_DOUBLE_EQ(layout.flyout.rowStep, 61.0);
  EXPECT_EQ(openGroup(kModify).flyout.scrollRange, 0.0);

  // Row 4 is cut by the viewport's bottom: a tile counts only when shown whole.
  const platform::CanvasRect cut = layout.flyoutItems[9].rect;
  // Tile 9 opens row 4, counted from 0. It starts 4 * 61 = 244 into the viewport and ends at 298,
  // past the 270 that show.
  ASSERT_LT(cut.top + 1, layout.flyout.viewport.bottom);
  ASSERT_GT(cut.bottom, layout.flyout.viewport.bottom);
  EXPECT_EQ(layout.flyoutItemAt(cut.left + 1, cut.top + 1), nullptr);

  // build takes flyoutScroll as the wanted offset and writes the clamped one back, so the field
  // has to be read again after each build.
  layout.flyoutScroll = 1e9;
  layout.build(1500.0f, 500.0f, 1.0f, 1.0f, kModify, false);
  EXPECT_NEAR(layout.flyoutScroll, 89.0, 1e-3);
  EXPECT_NEAR(layout.flyout.scrollThumb.bottom, layout.flyout.viewport.bottom, 1e-9);
  const platform::CanvasRect scrolled = layout.flyoutItems.back().rect;
  // Scrolled by 89, the last row spans 216 to 270 of the viewport. It is just whole and can be
  // hit.
  ASSERT_NE(layout.flyoutItemAt(scrolled.left + 1, scrolled.top + 1), nullptr);
  EXPECT_EQ(layout.flyoutItemAt(scrolled.left + 1, scrolled.top + 1)->command, "ARRAYCURVE");
  // The first row is now above the viewport.
  const platform::CanvasRect hidden = layout.flyoutItems.front().rect;
  EXPECT_LT(hidden.top, layout.flyout.viewport.top);

  // A resize keeps the offset while the same group stays open.
  layout.build(1400.0f, 500.0f, 1.0f, 1.0f, kModify, false);
  EXPECT_NEAR(layout.flyoutScroll, 89.0, 1e-3);
  // Another group starts at the top, and so does Modify opened again.
  layout.build(1400.0f, 500.0f, 1.0f, 1.0f, kOutput, false);
  EXPECT_EQ(layout.flyoutScroll, 0.0);
  // 40 lies within Modify's range of 0 to 89, so the zero below comes from the change of group and
  // not from clamping.
  layout.flyoutScroll = 40.0;
  layout.build(1400.0f, 500.0f, 1.0f, 1.0f, kModify, false);
  EXPECT_EQ(layout.flyoutScroll, 0.0);

  // Modify is already open here, so no change of group resets the offset; the NaN itself has to
  // end as 0.
  layout.flyoutScroll = std::numeric_limits<double>::quiet_NaN();
  layout.build(1400.0f, 500.0f, 1.0f, 1.0f, kModify, false);
  EXPECT_EQ(layout.flyoutScroll, 0.0);
}

// Below the header, one tile row and the margin the flyout is empty; the group stays open.
TEST(RibbonFlyout, WindowTooLowShowsNoTiles) {
  const Layout layout = openGroup(kModify, 1500.0f, 250.0f);
  // openGroup still names the group while flyout.valid is false, so an open group alone does not
  // mean there is a panel to use.
  EXPECT_EQ(layout.openGroup, kModify);
  EXPECT_FALSE(layout.flyout.valid);
  EXPECT_TRUE(layout.flyoutItems.empty());
  EXPECT_TRUE(layout.groupButtons[kModify].panel.isEmpty());
  EXPECT_EQ(layout.flyoutScroll, 0.0);
  // The probes are 5 apart, closer than a tile is wide or high, so none could slip between them.
  // ASSERT ends the test at the first hit instead of repeating the failure for each point.
  for (float y = 40.0f; y < 250.0f; y += 5.0f)
    for (float x = 0.0f; x < 500.0f; x += 5.0f)
      ASSERT_EQ(layout.flyoutItemAt(x, y), nullptr);
  EXPECT_FALSE(layout.isInsideOpenFlyout(20.0f, 100.0f));
}

// Each case spoils one input. The panel starts at 68, ten past the anchor's right edge, and needs
// 2 * 12 + 48 = 72 of width; the least height is 44 + 54 + 12 = 110. Both limits are missed by
// 0.01.
TEST(LayoutRibbonFlyout, Refusals) {
  const FlyoutRect anchor{12, 100, 58, 148};
  const FlyoutRect area{0, 58, 1488, 804};
  const std::vector<int> spans{6, 6};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    FlyoutRect area;
    double scale, buttonScale, spacing;
  };
  const Case cases[] = {
      {"scale 0", area, 0.0, 1.0, 1.0},
      {"negative scale", area, -1.0, 1.0, 1.0},
      {"NaN scale", area, nan, 1.0, 1.0},
      {"infinite scale", area, inf, 1.0, 1.0},
      {"NaN button scale", area, 1.0, nan, 1.0},
      {"infinite spacing", area, 1.0, 1.0, inf},
      // Panel width 2p + 48 - 0.01 = 71.99.
      {"too narrow", {0, 58, 68 + 71.99, 804}, 1.0, 1.0, 1.0},
      // Area height H + T + p - 0.01 = 109.99.
      {"too low", {0, 58, 1488, 58 + 109.99}, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RibbonFlyoutLayout f =
        layoutRibbonFlyout(anchor, c.area, spans, c.scale, c.buttonScale, c.spacing, 0.0);
    EXPECT_FALSE(f.valid);
    EXPECT_TRUE(f.tiles.empty());
    EXPECT_EQ(f.panel.width(), 0.0);
  }
  // The height limit met exactly still fits.
  EXPECT_TRUE(layoutRibbonFlyout(anchor, {0, 58, 1488, 58 + 110}, spans, 1, 1, 1, 0).valid);
}

// A tile moves to a new row when its span no longer fits in the 12 columns: 1 + 12 is too much, 5
// + 7 fills the row exactly and stays, and the final 1 has to wrap.
TEST(LayoutRibbonFlyout, SpansAreClampedAndWrap) {
  const FlyoutRect anchor{12, 100, 58, 148};
  const FlyoutRect area{0, 58, 1488, 804};
  // 0 counts as 1 column and 40 as 12; rows: {1}, {12}, {5, 7}, {1}.
  const std::vector<int> spans{0, 40, 5, 7, 1};
  const RibbonFlyoutLayout f = layoutRibbonFlyout(anchor, area, spans, 1.0, 1.0, 1.0, 0.0);
  ASSERT_TRUE(f.valid);
  ASSERT_EQ(f.tiles.size(), 5u);
  const double column = (f.viewport.width() - 66.0) / 12.0;
  EXPECT_NEAR(f.tiles[0].width(), column, 1e-9);
  EXPECT_NEAR(f.tiles[1].width(), f.viewport.width(), 1e-9);
  EXPECT_NEAR(f.tiles[1].top, f.tiles[0].top + 61, 1e-9);
  EXPECT_NEAR(f.tiles[2].top, f.tiles[1].top + 61, 1e-9);  // 5 + 7 fill one row
  EXPECT_NEAR(f.tiles[3].top, f.tiles[2].top, 1e-9);
  EXPECT_NEAR(f.tiles[3].left, f.viewport.left + 5 * (column + 6), 1e-9);
  EXPECT_NEAR(f.tiles[4].top, f.tiles[3].top + 61, 1e-9);
  EXPECT_NEAR(f.tiles[4].left, f.viewport.left, 1e-9);
}

// Starting beside the low button, a panel of 171 would pass 804, so it moves up to 633 and keeps
// its height. The high button lies above the area, so its panel starts at the area's top, 58.
TEST(LayoutRibbonFlyout, PanelStaysInsideTheArea) {
  const FlyoutRect area{0, 58, 1488, 804};
  const std::vector<int> spans{6, 6, 6, 6};  // two rows: grid 115, panel 171
  const RibbonFlyoutLayout low =
      layoutRibbonFlyout({12, 780, 58, 800}, area, spans, 1.0, 1.0, 1.0, 0.0);
  EXPECT_NEAR(low.panel.bottom, 804, 1e-9);
  EXPECT_NEAR(low.panel.height(), 171, 1e-9);
  const RibbonFlyoutLayout high =
      layoutRibbonFlyout({12, 20, 58, 40}, area, spans, 1.0, 1.0, 1.0, 0.0);
  EXPECT_NEAR(high.panel.top, 58, 1e-9);
  const RibbonFlyoutLayout wide =
      layoutRibbonFlyout({12, 100, 58, 148}, {0, 58, 200, 804}, spans, 1.0, 1.0, 1.0, 0.0);
  EXPECT_NEAR(wide.panel.right, 200, 1e-9);  // narrower than 316
  const RibbonFlyoutLayout empty =
      layoutRibbonFlyout({12, 100, 58, 148}, area, {}, 1.0, 1.0, 1.0, 0.0);
  EXPECT_TRUE(empty.valid);
  EXPECT_NEAR(empty.panel.height(), 56, 1e-9);  // header and margin only
}

// Nine rows share the height with eight gaps. The gap is held between 0 and an 18th of the height,
// then the rows shrink if the rest is too small. A height of 194 allows a gap of 10.8, so 6 stays
// and each row gets 146 / 9 = 16.2; a height of 90 cuts the gap to 5 and leaves 50 / 9 = 5.6.
TEST(SplitRailRows, GapAndRowHeight) {
  struct Case {
    const char* name;
    platform::CanvasRect area;
    float row, gap;
    float expectedRow, expectedGap;
  };
  const Case cases[] = {
      {"room to spare", {12, 94, 58, 708}, 48, 6, 48, 6},
      {"rows shrink", {12, 94, 58, 288}, 48, 6, (194.0f - 48.0f) / 9.0f, 6},
      {"gap shrinks to an 18th", {12, 0, 58, 90}, 48, 6, (90.0f - 40.0f) / 9.0f, 5},
      {"negative gap", {12, 0, 58, 900}, 48, -3, 48, 0},
      {"inverted rectangle", {12, 100, 58, 50}, 48, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = splitRailRows(c.area, c.row, c.gap);
    for (int i = 0; i < kRailRowCount; ++i) {
      const float top = c.area.top + static_cast<float>(i) * (c.expectedRow + c.expectedGap);
      // In the inverted case both expected sizes are 0, so the rows all collapse onto the top edge
      // at 100.
      EXPECT_TRUE(rectNear(rows[i], {c.area.left, top, c.area.right, top + c.expectedRow}));
    }
  }
}

TEST(SnapToStep, HalvesGoAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value, step, expected;
  };
  // 7 / 2 = 3.5 goes to 4 and gives 8. A step that is zero, negative, NaN or infinite leaves the
  // value alone, and so does 1e300 by 1e-300, whose quotient overflows a double.
  const Case cases[] = {
      {7, 2, 8},     {-7, 2, -8}, {5, 2, 6},  {-5, 2, -6}, {6.9, 2, 6}, {52, 4, 52},
      {15.3, 3, 15}, {7, 0, 7},   {7, -2, 7}, {7, nan, 7}, {7, inf, 7}, {1e300, 1e-300, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " by " << c.step);
    EXPECT_EQ(snapToStep(c.value, c.step), c.expected);
  }
  // NaN never equals itself, so the table's EXPECT_EQ could not check this case.
  EXPECT_TRUE(std::isnan(snapToStep(nan, 2)));
  EXPECT_EQ(snapToStep(inf, 2), inf);
  // The drawing's own rounding keeps halves to even; the two stay apart.
  EXPECT_EQ(kv::snapToStep(5.0, 2.0), 4.0);
}

// A name without an exact match gets 50, be it for lower case or a trailing space. 0 is a real
// result, as "$SELECT" shows, so it cannot stand for "not found".
TEST(RibbonIcons, ExactCaseSensitiveMatch) {
  struct Case {
    const char* command;
    std::uint32_t icon;
  };
  const Case cases[] = {
      {"LINE", 1},
      {"line", 50},
      {"LINE ", 50},
      {"SELTXT", 50},
      {"SELDIM", 50},
      {"SELHATCH", 50},
      {"HATCHINFO", 50},
      {"", 50},
      {"$SELECT", 0},
      {"SELCOLOR", 0},
      {"$PLOTSCALE", 9},
      {"$PLOTBOUNDARY", 31},
      {"SAVE", 33},
      {"$MULTIVIEW", 48},
      {"$REFRESH", 38},
      {"SUNSTATUS", 47},
      {"IMPORTIMAGE", 49},
      {"PURGE", 39},
      {"HATCHGENERATEBOUNDARY", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ribbonIconForCommand(c.command), c.icon);
  }
}

}  // namespace
}  // namespace kv::ui
