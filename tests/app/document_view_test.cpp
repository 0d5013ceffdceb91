// Making a tab's view current, through the recording host: the view and both split panes take
// the stored scale and centre (1 for a scale not above 0), the split goes off, the grid follows
// the flag, and the command, the drafting aids and the pointer interactions start over.
#include <gtest/gtest.h>

#include <limits>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// Each test first puts the window into a state that differs from the expected one, then makes a
// single activateDocumentView call and reads the window's members directly. The seeding is what
// gives the checks their force, since a member that already held the expected value would pass
// even if the call left it alone. A new CreatedWindow for each case keeps one activation from
// hiding what the next one misses.
TEST(ActivateDocumentView, TheStoredViewBecomesTheViewOfTheCanvasAndBothPanes) {
  struct Case {
    double scale;
    std::uint8_t flags;
    double expectedScale;
    bool grid;
  };
  // NaN counts as not above 0: every ordered comparison with it is false, so a condition written
  // as scale <= 0 would let it through. Flags 3 and 1 both show the grid, so a further set bit
  // must not turn it off.
  const Case cases[] = {
      {2.5, 0, 2.5, false},
      {0.0, 1, 1.0, true},
      {-4.0, 0, 1.0, false},
      {std::numeric_limits<double>::quiet_NaN(), 3, 1.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    CreatedWindow w;
    ASSERT_TRUE(w.created);
    w.window.setSplitView(SplitViewState::kHorizontal);
    // 0.7 and pane 1 are off the expected 0.5 and 0, so switching the split off must also reset
    // both.
    w.window.splitView.setRatio(0.7);
    w.window.splitView.activePane = 1;
    // The opposite of the expected value, so the flag has to be written in both directions.
    w.window.chromeState.gridVisible = !c.grid;

    w.window.activateDocumentView(TabView{c.scale, 30.0, -12.0, c.flags});

    EXPECT_EQ(w.window.viewScale, c.expectedScale);
    EXPECT_EQ(w.window.viewCentre, (Vec2{30.0, -12.0}));
    EXPECT_EQ(w.window.chromeState.gridVisible, c.grid);
    EXPECT_FALSE(w.window.splitView.isOn());
    EXPECT_EQ(w.window.splitView.ratio, 0.5);
    EXPECT_EQ(w.window.splitView.activePane, 0);
    // The panes are checked after the split is off, because they must hold the new view even while
    // unused.
    for (const PaneView& pane : w.window.splitView.panes) {
      EXPECT_EQ(pane.scale, c.expectedScale);
      EXPECT_EQ(pane.centre, (Vec2{30.0, -12.0}));
    }
  }
}

TEST(ActivateDocumentView, CancelsTheCommandAndRebindsTheDraftingAids) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  w.submit("LINE");
  ASSERT_EQ(w.window.runtime.activeCommandName(), "LINE");
  // Unbinding by hand means the pointer comparison below can only hold if the activation itself
  // binds the aids.
  w.window.draftingAids.bindDocument(nullptr);

  w.window.activateDocumentView(TabView{});

  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  EXPECT_EQ(w.window.draftingAids.document(), &w.window.document);
  EXPECT_FALSE(w.window.draftingAids.hasCursorResolution());
}

TEST(ActivateDocumentView, EndsThePointerInteractionsAndReleasesTheCapture) {
  CreatedWindow w;
  ASSERT_TRUE(w.created);
  w.window.hoverHighlight = true;
  w.window.pointerInput.ribbonHoverLabel = "Line";
  w.window.pointerInput.hoveredCommand = "LINE";
  w.window.pointerInput.ribbonPressed = true;
  w.window.pointerInput.pressedCommand = "CIRCLE";
  w.window.pointerInput.middleButtonPan = true;
  w.window.splitView.dividerDragging = true;
  w.window.commandLineState.listOverlay.dragging = true;
  w.window.pointerInput.rightButtonPan.begin(10, 10);
  w.window.pointerInput.boxSelection.active = true;
  // The host records the capture, so the last check shows that the activation gave it back as well
  // as clearing the window's flags.
  w.host.captureMouse();

  w.window.activateDocumentView(TabView{});

  EXPECT_FALSE(w.window.hoverHighlight);
  EXPECT_TRUE(w.window.pointerInput.ribbonHoverLabel.empty());
  EXPECT_TRUE(w.window.pointerInput.hoveredCommand.empty());
  EXPECT_FALSE(w.window.pointerInput.ribbonPressed);
  EXPECT_TRUE(w.window.pointerInput.pressedCommand.empty());
  EXPECT_FALSE(w.window.pointerInput.middleButtonPan);
  EXPECT_FALSE(w.window.splitView.dividerDragging);
  EXPECT_FALSE(w.window.commandLineState.listOverlay.dragging);
  EXPECT_FALSE(w.window.pointerInput.rightButtonPan.isActive());
  EXPECT_FALSE(w.window.pointerInput.boxSelection.active);
  EXPECT_FALSE(w.host.mouseCaptured);
}

}  // namespace
}  // namespace kv::ui
