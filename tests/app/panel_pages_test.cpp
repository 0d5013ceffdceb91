/*
 * Presses points on the window's right panel and checks what changes in the document, the status
 * text and the journal. A test builds its own window, picks a page, presses at fixed coordinates
 * and then reads the state back, so the page has to be set before the press. The layer tests set
 * no page and rely on a new window showing the layers page. The coordinates are worked out by hand
 * from the panel's rectangle, so a change to the layout or to a row height moves the targets and
 * these numbers must follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dwg/dwg_semantic_store.h"
#include "tests/app/chrome_window.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv::ui {
namespace {

// The right panel at 1500 x 920: (1208, 90, 1488, 804). Its inner width runs from 1224 to
// 1472, the page band from y 98 to 128, and the content starts at y 142.
constexpr float kPanelLeft = 1208.0f;
constexpr float kInnerLeft = 1224.0f;
constexpr float kInnerRight = 1472.0f;
constexpr float kBandY = 110.0f;
constexpr float kContent = 142.0f;

// Writes the page straight into the chrome state instead of pressing the band, so the page tests
// do not depend on the band's hit testing.
ChromeWindow* onPage(ChromeWindow& w, int page) {
  w.window.chromeState.panelPage = page;
  return &w;
}

TEST(PanelPageBand, APressChoosesThePageUnderItAndClosesThePicker) {
  const struct {
    // The expected pages fit seven equal tabs of 248 / 7, about 35.4 wide: 1260 lies 36 in, just
    // past the first tab, and 1400 lies 176 in, just short of the sixth. The right edge itself
    // would divide to 7 and must still give the last page, 6.
    float x;
    int page;
  } presses[] = {{kInnerLeft, 0}, {1260.0f, 1}, {1400.0f, 4}, {1470.0f, 6}, {kInnerRight, 6}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.x);
    ChromeWindow w;
    // Opened beforehand so that the check below sees the press close it.
    w.window.chromeState.layerColorPickerOpen = true;
    w.press(p.x, kBandY);
    EXPECT_EQ(w.window.chromeState.panelPage, p.page);
    EXPECT_FALSE(w.window.chromeState.layerColorPickerOpen);
  }
  ChromeWindow w;
  w.press(kInnerLeft - 1.0f, kBandY);  // outside the inner width: the layers page's
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageLayers);
}

TEST(PanelLayersPage, ThePressNinetyRightOfTheEdgeMakesTheLayerCurrentAndOpensItsPicker) {
  ChromeWindow w;
  const std::uint32_t walls = *w.window.document.layers.ensureLayer("WALLS");
  // The row pressed below is found by position, so WALLS has to be the second record, after layer
  // 0.
  ASSERT_EQ(w.window.document.layers.records()[1].id, walls);
  // Rows start 200 below the panel's top and are 32 high, so the second spans y 322 to 354 and
  // this press lands at 332.
  w.press(kPanelLeft + 90.0f, 90.0f + 200.0f + 32.0f + 10.0f);  // the second row
  EXPECT_EQ(w.window.document.layers.currentLayerId(), walls);
  EXPECT_TRUE(w.window.chromeState.layerColorPickerOpen);
  EXPECT_EQ(w.lastJournalLabel(), "LAYER properties");
}

TEST(PanelLayersPage, TheSwitchColumnsFlipTheirFlag) {
  const struct {
    const char* name;
    float dx;
    // A pointer to member lets one loop read a different flag of the same record for each column.
    bool LayerRecord::*flag;
  } columns[] = {{"on", 10.0f, &LayerRecord::isOn},
                 {"frozen", 40.0f, &LayerRecord::isFrozen},
                 {"locked", 70.0f, &LayerRecord::isLocked},
                 {"plottable", 270.0f, &LayerRecord::isPlottable}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.name);
    ChromeWindow w;
    // Not the current layer, which cannot be switched off or frozen.
    w.window.document.layers.ensureLayer("WALLS");
    // The flag is compared with its earlier value, so the test holds whatever a new layer's
    // defaults are.
    const bool before = w.window.document.layers.records()[1].*c.flag;
    w.press(kPanelLeft + c.dx, 330.0f);
    EXPECT_NE(w.window.document.layers.records()[1].*c.flag, before);
    EXPECT_EQ(w.lastJournalLabel(), "LAYER properties");
  }
  ChromeWindow w;
  // This window has no second layer, so the same press meets an empty row. The unchanged entry
  // count shows that nothing was journaled.
  const std::size_t entries = w.journal().entries().size();
  w.press(kPanelLeft + 10.0f, 330.0f);  // past the last layer
  EXPECT_EQ(w.journal().entries().size(), entries);
}

TEST(PanelLayersPage, OnlyTheRowsThePanelShowsTakePresses) {
  ChromeWindow w;
  // Makes 40 layers together with layer 0, far more than the panel can show.
  for (int i = 1; i < 40; ++i)
    w.window.document.layers.ensureLayer("L" + std::to_string(i));
  // Fifteen rows fit above B - 8 = 796; the sixteenth would end at 802.
  const std::vector<LayerRecord>& records = w.window.document.layers.records();
  // y 774 lies in the sixteenth row, which starts at 770. It is pressed first, while layer 0 is
  // still current, so a row wrongly taken would show as a changed current layer.
  w.press(kPanelLeft + 90.0f, 90.0f + 200.0f + 15 * 32.0f + 4.0f);
  EXPECT_EQ(w.window.document.layers.currentLayerId(), 0u);
  // y 742 lies in the fifteenth row, from 738 to 770, which is record 14.
  w.press(kPanelLeft + 90.0f, 90.0f + 200.0f + 14 * 32.0f + 4.0f);
  EXPECT_EQ(w.window.document.layers.currentLayerId(), records[14].id);
}

TEST(PanelLayersPage, ThePickerSetsTheCurrentLayersColour) {
  ChromeWindow w;
  // Starting from red makes the first pick, white, a visible change. The edit is journaled under
  // its own label, so the later check for "LAYER color" cannot be met by this entry.
  w.window.document.layers.setLayerColor(0, 0xFF0000);
  w.window.journalCommand("LAYER red");
  w.press(1400.0f, kContent + 45.0f);  // the swatch row
  ASSERT_TRUE(w.window.chromeState.layerColorPickerOpen);
  // The picker's wheel centre: (max(1488 - 200, 1216) + 80, 90 + 144 + 96) = (1368, 330).
  w.press(1368.0f, 330.0f);  // the centre: no saturation
  EXPECT_EQ(w.window.document.layers.records()[0].color, 0xFFFFFFu);
  EXPECT_EQ(w.window.statusText, "Layer color: #FFFFFF");
  EXPECT_EQ(w.lastJournalLabel(), "LAYER color");
  w.press(1368.0f + 38.08f, 330.0f);  // full saturation, hue 0
  EXPECT_EQ(w.window.document.layers.records()[0].color, 0xFF0000u);
  // Hue grows clockwise on the screen, since y points down. Hue 90 is halfway between yellow at 60
  // and green at 120, so red is at half, 127.5 rounded to 0x80, and green is full.
  w.press(1368.0f, 330.0f + 50.0f);  // on the ring below: hue 90
  EXPECT_EQ(w.window.document.layers.records()[0].color, 0x80FF00u);
  // A press beside the picker closes it.
  w.press(1230.0f, 170.0f);
  // x 1230 is left of the picker, whose left edge is at max(1488 - 200, 1216) = 1288.
  EXPECT_FALSE(w.window.chromeState.layerColorPickerOpen);
}

TEST(PanelGridPage, ItsRowsSwitchStepAndReset) {
  ChromeWindow w;
  onPage(w, kPanelPageGrid);
  w.press(1300.0f, kContent + 10.0f);
  EXPECT_TRUE(w.window.chromeState.gridVisible);
  EXPECT_EQ(w.window.statusText, "GRID ON");
  w.press(1300.0f, kContent + 50.0f);
  EXPECT_EQ(w.window.statusText, "Vestrogrip Grid OFF");
  EXPECT_EQ(w.lastJournalLabel(), "GRID SNAP");
  // 70 right of the inner edge falls on a stepper's decrease button, and 5 left of the right edge
  // on its increase button.
  w.press(kInnerLeft + 70.0f, kContent + 90.0f);  // spacing decrease
  EXPECT_EQ(w.window.document.drafting.gridSnapSpacing, 10.0);
  w.press(kInnerRight - 5.0f, kContent + 130.0f);  // angle increase
  // The direction is enough here. It also leaves an angle other than zero for the reset below to
  // clear.
  EXPECT_GT(w.window.document.gridAngle, 0.0);
  w.press(1300.0f, kContent + 210.0f);
  EXPECT_EQ(w.window.document.gridAngle, 0.0);
  EXPECT_EQ(w.window.statusText, "Grid origin / angle reset");
  EXPECT_EQ(w.lastJournalLabel(), "GRID plane reset");
}

TEST(PanelTextPage, RotationAndLineSpacingStepWithinTheirLimits) {
  ChromeWindow w;
  onPage(w, kPanelPageText);
  Document& drawing = w.window.document;
  w.press(kInnerLeft + 70.0f, kContent + 80.0f);
  // One step down from zero stays negative and is not wrapped to 345.
  EXPECT_EQ(drawing.textRotation, -15.0);
  EXPECT_EQ(w.lastJournalLabel(), "TEXT defaults");
  // Both spacings are set 0.05 from a limit, less than one step, so the press has to stop at 4.0
  // or 0.5 exactly instead of passing it.
  drawing.textLineSpacing = 3.95;
  w.press(kInnerRight - 5.0f, kContent + 160.0f);
  EXPECT_EQ(drawing.textLineSpacing, 4.0);
  drawing.textLineSpacing = 0.55;
  w.press(kInnerLeft + 70.0f, kContent + 160.0f);
  EXPECT_EQ(drawing.textLineSpacing, 0.5);
  w.press(kInnerLeft + 70.0f, kContent + 45.0f);  // the height stepper
  EXPECT_EQ(drawing.textHeight, 240.0);
  w.press(kInnerLeft + 10.0f, kContent + 200.0f);
  EXPECT_EQ(w.window.runtime.activeName, "TEXT");
}

TEST(PanelDisplayPage, TheBackgroundCyclesAndStartsOverFromOtherColours) {
  // The chain runs 232323, 000000, F4F1E9, FFFFFF and back to 232323. The first case, 212825, is
  // not in the chain and enters it at the start.
  const struct {
    std::uint32_t from;
    std::uint32_t to;
  } cases[] = {{0x212825, 0x232323},
               {0x232323, 0x000000},
               {0x000000, 0xF4F1E9},
               {0xF4F1E9, 0xFFFFFF},
               {0xFFFFFF, 0x232323}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    ChromeWindow w;
    onPage(w, kPanelPageDisplay);
    w.window.document.viewportBackground = c.from;
    w.press(1300.0f, kContent + 240.0f);  // "Cycle Background", 280 below the top
    EXPECT_EQ(w.window.document.viewportBackground, c.to);
    EXPECT_EQ(w.window.statusText, "Canvas background changed");
    EXPECT_EQ(w.lastJournalLabel(), "BGCOLOR cycle");
  }
}

TEST(PanelDisplayPage, TheBrowserRowTogglesTheCommandBrowser) {
  ChromeWindow w;
  onPage(w, kPanelPageDisplay);
  // Checked before the real row, while the browser is still hidden, so a press wrongly taken here
  // would show.
  w.press(1300.0f, kContent + 200.0f);  // the Canvas row presses nothing
  EXPECT_FALSE(w.window.commandLineState.listOverlay.visible);
  w.press(1300.0f, kContent + 128.0f);  // "Shortcut Whitepaper  [F11]", 166 below the top
  EXPECT_TRUE(w.window.commandLineState.listOverlay.visible);
}

TEST(PanelPropertiesPage, OnlyNineOfTenSuchResultsAreRows) {
  ChromeWindow w;
  onPage(w, kPanelPageProperties);
  Document& drawing = w.window.document;
  DwgStagingDocument staged = test::stagingDocument();
  for (int i = 0; i < 10; ++i)
    staged.entities.push_back(test::stagedLine({10.0 * i, 0.0}, {10.0 * i + 4.0, 2.0}));
  // The store is built from the staged lines before results refer to them, because a press looks
  // the result up in the drawing.
  drawing.semanticStore = test::makeSemanticStore(std::move(staged));
  drawing.suchResults.active = 1;
  for (std::uint64_t i = 0; i < 10; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    // The shift binds tighter than the or, so the id is i + 1 with the top bit set. The box
    // repeats the corners of the staged line with the same index.
    drawing.suchResults.leaves.push_back(
        boxedLeafReference((i + 1) | std::uint64_t{1} << 63, 0, Aabb2{x, 0.0, x + 4.0, 2.0}, 0));
  }
  const float firstRow = kContent + 102.0f;
  // Rows are 38 high, so this is y 596, where a tenth row would be. The empty selection shows that
  // it is not one.
  w.press(1300.0f, firstRow + 9 * 38.0f + 10.0f);  // the tenth result
  EXPECT_TRUE(drawing.selectedSemantic.empty());
  w.press(1300.0f, firstRow + 8 * 38.0f + 10.0f);
  ASSERT_EQ(drawing.selectedSemantic.size(), 1u);
  EXPECT_EQ(drawing.selectedSemantic[0], drawing.suchResults.leaves[8]);
  // The ninth result's box runs from (80, 0) to (84, 2), so the view moves to its centre. The
  // status counts from one, the index from zero.
  EXPECT_EQ(w.window.viewCentre, (Vec2{82.0, 1.0}));
  EXPECT_EQ(w.window.statusText, "SUCH result #9 selected");

  // A result the drawing no longer holds is passed over.
  drawing.suchResults.leaves[0].sourceId = 40 | std::uint64_t{1} << 63;
  // The drawing holds ten lines, so id 40 finds none, and the earlier selection has to survive the
  // press.
  w.press(1300.0f, firstRow + 10.0f);
  EXPECT_EQ(drawing.selectedSemantic[0], drawing.suchResults.leaves[8]);
}

TEST(PanelBlockPage, WithoutOneBlockInstanceItAsksForOne) {
  ChromeWindow w;
  onPage(w, kPanelPageBlock);
  w.press(1300.0f, kContent + 280.0f);
  EXPECT_EQ(w.window.statusText, "Select one block instance to inspect its definition");
}

TEST(PanelBlockPage, TheFirstButtonOpensTheSelectedInstancesBlockAndClosesItAgain) {
  ChromeWindow w;
  onPage(w, kPanelPageBlock);
  Document& drawing = w.window.document;
  const std::uint64_t instance = addBlockInstance(drawing);
  // The page acts on a selected instance. Without this line the press would only ask for one, as
  // in the test above.
  drawing.setInstanceSelection({instance});
  // The buttons start 304 below the top; the first row's left half opens the block.
  const float firstRow = kContent + 252.0f + 10.0f;
  w.press(kInnerLeft + 20.0f, firstRow);
  ASSERT_EQ(drawing.activeBlockEditInstance(), instance);
  // Opening the block pushes one view and closing it takes that view off again, so the same button
  // has to leave the stack empty after the second press.
  EXPECT_EQ(w.window.viewStack.size(), 1u);
  w.press(kInnerLeft + 20.0f, firstRow);
  EXPECT_EQ(drawing.activeBlockEditInstance(), 0u);
  EXPECT_TRUE(w.window.viewStack.empty());
}

}  // namespace
}  // namespace kv::ui
