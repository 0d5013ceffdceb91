// The mouse on the main window, through the recording host: pans with the right and middle
// buttons, the still right click that repeats the last command, wheel zoom about the cursor and
// the flyout's wheel, the ribbon's hover and presses, the middle double-click zoom, the cursor
// shapes, and what a lost capture, Esc or another application taking the focus ends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "app/shell/layout/side_panel_geometry.h"
#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using msg::PointerShape;

// Positions in the layout's groupButtons; layout.openGroup holds the same numbers, with -1 for no
// open group.
constexpr int kDrawGroup = 1;
constexpr int kModifyGroup = 3;

// Sends mouse messages through the recording host, in whole client pixels, and finds their targets
// in the window's current layout. The host records the capture, the cursor shape, the timers and
// the repaints that the tests then check.
struct MouseWindow : CreatedWindow {
  MouseWindow() { host.commandLineFocused = false; }
  // Client pixels of a layout point (96 DPI: the same numbers).
  static int px(float units) { return static_cast<int>(std::lround(units)); }
  void move(int x, int y) { host.mouse(msg::kWmMouseMove, x, y); }
  // Press, then release, with one move between them only when the two points differ. A still click
  // therefore sends no move at all, which matters for the right button, where a drag and a click
  // mean different things.
  void click(std::uint32_t down, std::uint32_t up, int x, int y, int upX, int upY) {
    host.mouse(down, x, y);
    if (upX != x || upY != y) move(upX, upY);
    host.mouse(up, upX, upY);
  }
  // The middle of the canvas, in client pixels.
  std::pair<int, int> canvasCentre() const {
    const platform::CanvasRect& c = window.layout.canvas;
    return {px((c.left + c.right) / 2), px((c.top + c.bottom) / 2)};
  }
  // The centre is rounded to a whole pixel, as mouse messages carry integers.
  std::pair<int, int> centreOf(const platform::CanvasRect& rect) const {
    return {px((rect.left + rect.right) / 2), px((rect.top + rect.bottom) / 2)};
  }
  // The reference points into the layout's own list of tiles. Moving the pointer can open or close
  // a group and so change that list: copy what is needed or look the tile up again after a move.
  const RibbonItem& flyoutItem(const std::string& command) const {
    for (const RibbonItem& item : window.layout.flyoutItems)
      if (item.command == command) return item;
    ADD_FAILURE() << "no tile " << command;
    return window.layout.flyoutItems.front();
  }
  // Rests the pointer on a rail button: its group opens.
  void openGroup(int group) {
    // The rail button is only hovered, not pressed. The tiles of the group can be looked up once
    // this has returned.
    const auto [x, y] = centreOf(window.layout.groupButtons[group].rect);
    move(x, y);
  }
};

TEST(MouseRightButton, AStillClickRepeatsTheLastCommandAndADragOnlyPans) {
  struct Case {
    int distance;  // between press and release, pixels to the right
    std::string line;
    bool repeats;
  };
  // Up to 5 pixels count as a still click and 6 as a drag. The third case is still enough to
  // repeat, but the text waiting in the command line prevents it.
  const Case cases[] = {{0, "", true}, {5, "", true}, {5, "ci", false}, {6, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " px, line '" << c.line << "'");
    MouseWindow w;
    w.submit("LINE");
    // Esc ends LINE but leaves it as the last command, which is what the right click repeats. The
    // check below makes sure that a LINE found running later was started by the click.
    w.press(msg::kVkEscape);
    ASSERT_TRUE(w.window.runtime.activeCommandName().empty());
    w.host.commandLine = c.line;
    const Vec2 centre = w.window.viewCentre;
    const auto [x, y] = w.canvasCentre();
    w.click(msg::kWmRButtonDown, msg::kWmRButtonUp, x, y, x + c.distance, y);
    EXPECT_EQ(w.window.runtime.activeCommandName(), c.repeats ? "LINE" : "");
    if (c.repeats) {
      EXPECT_EQ(w.window.statusText, "Specify first point:");
    }
    // Past the dead zone the whole drag moves the drawing with the pointer.
    const double moved = c.distance >= PanGesture::kDeadZone ? c.distance : 0.0;
    // Dragging to the right moves the drawing with the pointer, so the view centre goes left: at 6
    // pixels it moves by 6 / viewScale. The dead zone is not subtracted once it has been passed.
    EXPECT_DOUBLE_EQ(w.window.viewCentre.x, centre.x - moved / w.window.viewScale);
    EXPECT_FALSE(w.host.mouseCaptured);
  }
}

TEST(MouseRightButton, EscDuringThePanCancelsItWhereItIs) {
  MouseWindow w;
  const auto [x, y] = w.canvasCentre();
  w.host.mouse(msg::kWmRButtonDown, x, y);
  EXPECT_TRUE(w.host.mouseCaptured);
  EXPECT_EQ(w.host.cursor, PointerShape::kMove);
  w.move(x + 40, y);
  // The view after 40 pixels of panning. Esc keeps this view instead of going back to the one
  // before the press, and the later move to 80 pixels must not change it.
  const Vec2 panned = w.window.viewCentre;
  w.send(msg::kWmKeyDown, msg::kVkEscape);
  EXPECT_EQ(w.window.statusText, "View pan cancelled");
  EXPECT_FALSE(w.host.mouseCaptured);
  w.move(x + 80, y);
  // The button is still down when Esc cancels, so its release arrives after the pan has ended and
  // must do nothing.
  w.host.mouse(msg::kWmRButtonUp, x + 80, y);
  EXPECT_EQ(w.window.viewCentre, panned);
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
}

TEST(MouseRightButton, LosingTheFocusOrTheCaptureEndsThePanWithoutRepeating) {
  for (const bool focus : {true, false}) {
    SCOPED_TRACE(focus ? "focus" : "capture");
    MouseWindow w;
    // Gives the right click a command to repeat. Without it the empty command name at the end
    // would prove nothing.
    w.submit("LINE");
    w.press(msg::kVkEscape);
    const auto [x, y] = w.canvasCentre();
    w.host.mouse(msg::kWmRButtonDown, x, y);
    if (focus) {
      // No result means that the window ends the pan but leaves the message to the default
      // handling.
      EXPECT_FALSE(w.send(msg::kWmActivateApp, 0).has_value());
    } else {
      w.host.breakCapture();
    }
    EXPECT_FALSE(w.host.mouseCaptured);
    EXPECT_FALSE(w.window.pointerInput.rightButtonPan.isActive());
    // Released where it was pressed: had the press survived, this would be a still click and would
    // start LINE again.
    w.host.mouse(msg::kWmRButtonUp, x, y);
    EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  }
}

TEST(MouseMiddleButton, DragPansAndDoubleClickZoomsToTheSelectionOrTheExtents) {
  MouseWindow w;
  const auto [x, y] = w.canvasCentre();
  const Vec2 centre = w.window.viewCentre;
  w.click(msg::kWmMButtonDown, msg::kWmMButtonUp, x, y, x - 30, y + 20);
  // The pointer goes 30 pixels left and 20 down. The centre moves right by 30 / viewScale, against
  // the drag, and up by 20 / viewScale, because y grows downwards on the screen and upwards in the
  // drawing.
  EXPECT_DOUBLE_EQ(w.window.viewCentre.x, centre.x + 30 / w.window.viewScale);
  EXPECT_DOUBLE_EQ(w.window.viewCentre.y, centre.y + 20 / w.window.viewScale);
  EXPECT_FALSE(w.host.mouseCaptured);

  // Nothing selected: the extents, with nothing drawn yet.
  w.host.mouse(msg::kWmMButtonDblClk, x, y);
  EXPECT_EQ(w.window.statusText, "No visible objects to fit");

  w.submit("LINE 0,0 100,0");
  w.press(msg::kVkEscape);
  w.host.mouse(msg::kWmMButtonDblClk, x, y);
  EXPECT_EQ(w.window.statusText, "Zoom extents + drawing bounds");

  w.window.document.setEntitySelection(w.window.document.store.entityIdsOfKind(1));
  // Sets the scale away from what the zoom to the extents left behind, so the check below sees the
  // result of the zoom to the selection.
  w.window.viewScale = 1.0;
  w.host.mouse(msg::kWmMButtonDblClk, x, y);
  EXPECT_EQ(w.window.statusText, "Zoom selection");
  const platform::CanvasRect pane = w.window.activePaneRect();
  // The selected line is 100 long and has no height, so the width alone sets the scale: the line
  // fills 90% of the pane. A pane 1000 pixels wide would give 9 pixels per unit. The centre is the
  // middle of the line, 50,0.
  EXPECT_NEAR(w.window.viewScale, pane.width() * 0.9 / 100.0, 1e-9);
  EXPECT_NEAR(w.window.viewCentre.x, 50.0, 1e-9);
  EXPECT_NEAR(w.window.viewCentre.y, 0.0, 1e-9);
  EXPECT_TRUE(w.window.boundsOverlay.on);
}

TEST(MouseWheel, ZoomsAboutTheCursorBySteppedFactorsWithinTheLimits) {
  MouseWindow w;
  const platform::CanvasRect& c = w.window.layout.canvas;
  const int x = MouseWindow::px(c.left + 137);
  const int y = MouseWindow::px(c.top + 91);
  w.window.viewCentre = {12.5, -40.0};
  // The drawing point under the cursor, which must stay there through every zoom step.
  const Vec2 under = w.window.screenToWorld(static_cast<float>(x), static_cast<float>(y));
  double scale = w.window.viewScale;
  for (const int delta : {120, 120, -240, -120, 360}) {
    SCOPED_TRACE(delta);
    w.host.wheel(delta, x, y);
    // One notch is a delta of 120 and a factor of 1.15; several notches in one message multiply
    // up, so -240 divides by 1.15 twice and 360 multiplies three times. The five deltas add up to
    // 240, which leaves the scale at 1.3225 times its start.
    scale *= std::pow(1.15, delta / 120.0);
    EXPECT_NEAR(w.window.viewScale, scale, 1e-12 * scale);
    const Vec2 now = w.window.screenToWorld(static_cast<float>(x), static_cast<float>(y));
    EXPECT_NEAR(now.x, under.x, 1e-9);
    EXPECT_NEAR(now.y, under.y, 1e-9);
  }
  // A full step would give about 11499, so the scale stops at the upper limit of 10000; another
  // notch leaves it there.
  w.window.viewScale = 9999.0;
  w.host.wheel(120, x, y);
  EXPECT_EQ(w.window.viewScale, 10000.0);
  w.host.wheel(120, x, y);
  EXPECT_EQ(w.window.viewScale, 10000.0);
  // Dividing by 1.15 would give about 9.6e-13, below the lower limit of 1e-12.
  w.window.viewScale = 1.1e-12;
  w.host.wheel(-120, x, y);
  EXPECT_EQ(w.window.viewScale, 1e-12);
}

TEST(MouseWheel, ScrollsAnOverflowingFlyoutOneTileRowPerNotch) {
  MouseWindow w;
  // The window is made so low that the tiles of the Modify group do not fit into the flyout.
  w.send(msg::kWmSize, 0, msg::packSize(1500, 500));
  w.openGroup(kModifyGroup);
  ASSERT_EQ(w.window.layout.openGroup, kModifyGroup);
  const auto [x, y] = w.centreOf(w.window.layout.flyout.viewport.toCanvas());
  const double scale = w.window.viewScale;
  const struct {
    int delta;
    double offset;
  } steps[] = {{-120, 61.0}, {-120, 89.0}, {-120, 89.0}, {120, 28.0}, {120, 0.0}, {120, 0.0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.delta);
    w.host.wheel(step.delta, x, y);
    EXPECT_NEAR(w.window.layout.flyoutScroll, step.offset, 1e-3);
  }
  // The flyout takes the wheel even at the ends of its range: the notches that could not scroll
  // any further did not zoom the canvas either.
  EXPECT_EQ(w.window.viewScale, scale);

  // At the full height every tile fits: the wheel zooms the canvas under the flyout instead.
  w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
  w.openGroup(kModifyGroup);
  w.host.wheel(-120, x, y);
  EXPECT_EQ(w.window.layout.flyoutScroll, 0.0);
}

TEST(MouseWheel, StepsTheGridSnapPopoversValues) {
  MouseWindow w;
  w.window.chromeState.gridSnapPopoverOpen = true;
  // Fine grid stepping holds inside a block edit.
  w.window.document.blockEditPrecision = 1;
  w.window.document.blockEditStack = {7};
  w.window.document.drafting.gridSnapSpacing = 0.1;
  const auto [sx, sy] = w.centreOf(w.window.layout.gridSnapPopover.spacingField);
  w.host.wheel(120, sx, sy);
  // One notch takes 0.1 to 0.2, and the step goes into the journal under its own label.
  EXPECT_DOUBLE_EQ(w.window.document.drafting.gridSnapSpacing, 0.2);
  EXPECT_EQ(w.window.statusText, "Grid snap spacing 0.200000 mm");
  EXPECT_EQ(w.journal().entries().back().label, "GRID snap spacing wheel");

  const auto [px, py] = w.centreOf(w.window.layout.gridSnapPopover.polarField);
  const struct {
    double from;
    int delta;
    double to;
  } polar[] = {{90, 120, 90}, {1, -120, 1}, {15, 120, 30}, {15, -120, 10}};
  for (const auto& c : polar) {
    SCOPED_TRACE(c.from);
    // Set through the drafting aids and read back below from the document's drafting settings,
    // which the wheel changes.
    w.window.draftingAids.setPolarIncrement(c.from);
    w.host.wheel(c.delta, px, py);
    EXPECT_EQ(w.window.document.drafting.polarIncrement, c.to);
  }
  EXPECT_EQ(w.journal().entries().back().label, "POLAR increment wheel");
}

TEST(MouseWheel, StepsTheValueRowsOfTheGridAndTextPages) {
  MouseWindow w;
  Document& d = w.window.document;
  const platform::CanvasRect& panel = w.window.layout.sidePanel;
  // Each case points at the live value in the window's document, so writing the starting value
  // through the pointer sets the document itself. The cases run on one window, one after the
  // other.
  const struct {
    int page;
    // The distance of the row from the top of the side panel, in layout units.
    float rowTop;
    double* value;
    double from;
    int delta;
    double to;
    const char* status;
    const char* journal;
  } cases[] = {
      {kPanelPageText, 90, &d.textHeight, 1.0, -120, 1.0, "Text height 1.000000 mm",
       "TEXT height wheel"},
      {kPanelPageText, 90, &d.textHeight, 20.0, 120, 30.0, "Text height 30.000000 mm",
       "TEXT height wheel"},
      {kPanelPageText, 128, &d.textRotation, 350.0, 120, 365.0, "Text rotation 365.000000 deg",
       "TEXT rotation wheel"},
      {kPanelPageText, 166, &d.mtextWidth, 10.0, -120, 10.0, "MText width 10.000000 mm",
       "MTEXT width wheel"},
      {kPanelPageText, 204, &d.textLineSpacing, 3.95, 120, 4.0, "MText leading 4.000000 x",
       "MTEXT leading wheel"},
      {kPanelPageText, 204, &d.textLineSpacing, 4.0, 120, 4.0, "MText leading 4.000000 x",
       "MTEXT leading wheel"},
      {kPanelPageGrid, 132, &d.drafting.gridSnapSpacing, 100.0, -120, 10.0,
       "Grid spacing 10.000000 mm", "GRID spacing wheel"},
      {kPanelPageGrid, 170, &d.gridAngle, 0.0, 120, std::numbers::pi / 12.0,
       "Grid angle 15.000000 deg", "GRID angle wheel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    w.window.chromeState.panelPage = c.page;
    *c.value = c.from;
    // Built with the same function and the same 16-unit margins on both sides as the panel's
    // fields, so the pointer lands in the middle of the value.
    const platform::CanvasRect field =
        panelFieldRect(panel.left + 16, panel.right - 16, panel.top + c.rowTop);
    const auto [x, y] = w.centreOf(field);
    w.host.wheel(c.delta, x, y);
    EXPECT_NEAR(*c.value, c.to, 1e-12);
    EXPECT_EQ(w.window.statusText, c.status);
    // A value already at its limit is journalled too: the first case keeps the height at 1.0 and
    // still expects the entry and the status.
    EXPECT_EQ(w.journal().entries().back().label, c.journal);
  }
  // Between the rows the wheel changes nothing.
  const double height = d.textHeight;
  w.window.chromeState.panelPage = kPanelPageText;
  // 120 from the top lies below the field of the row at 90 and above the row at 128.
  w.host.wheel(120, MouseWindow::px(panel.left + 200), MouseWindow::px(panel.top + 120));
  EXPECT_EQ(d.textHeight, height);
}

TEST(MouseRibbon, RestingOnARailButtonOpensItsFlyoutAndLeavingBothClosesIt) {
  MouseWindow w;
  w.openGroup(kDrawGroup);
  EXPECT_EQ(w.window.layout.openGroup, kDrawGroup);
  EXPECT_FALSE(w.window.layout.flyoutItems.empty());
  // Through the connector onto a tile the group stays open and the tile's label shows.
  const RibbonItem& line = w.flyoutItem("LINE");
  const auto [tx, ty] = w.centreOf(line.rect);
  w.move(tx, ty);
  EXPECT_EQ(w.window.layout.openGroup, kDrawGroup);
  // The tile is looked up again, because the move may have changed the list that the earlier
  // reference points into.
  EXPECT_EQ(w.window.pointerInput.ribbonHoverLabel, w.flyoutItem("LINE").label);
  const auto [cx, cy] = w.canvasCentre();
  // Far enough to the right to be off both the rail and the flyout; staying on either would keep
  // the group open.
  w.move(cx + 300, cy);
  EXPECT_EQ(w.window.layout.openGroup, -1);
  EXPECT_TRUE(w.window.pointerInput.ribbonHoverLabel.empty());
}

TEST(MouseRibbon, ATileRunsOnTheReleaseOverItselfOnly) {
  MouseWindow w;
  w.openGroup(kDrawGroup);
  // Both rectangles are copied, so they stay valid whatever the presses do to the layout.
  const platform::CanvasRect line = w.flyoutItem("LINE").rect;
  const platform::CanvasRect other = w.window.layout.flyoutItems.back().rect;
  ASSERT_NE(line, other);
  const auto [lx, ly] = w.centreOf(line);
  const auto [ox, oy] = w.centreOf(other);
  // Pressed on LINE and released on another tile: neither runs, and the press and the capture are
  // both given up.
  w.click(msg::kWmLButtonDown, msg::kWmLButtonUp, lx, ly, ox, oy);
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  EXPECT_FALSE(w.window.pointerInput.ribbonPressed);
  EXPECT_FALSE(w.host.mouseCaptured);

  w.host.mouse(msg::kWmLButtonDown, lx, ly);
  // The press only arms the tile and captures the mouse, so that the release is seen wherever it
  // happens. The command starts with the release.
  EXPECT_TRUE(w.window.pointerInput.ribbonPressed);
  EXPECT_TRUE(w.host.mouseCaptured);
  w.host.mouse(msg::kWmLButtonUp, lx, ly);
  EXPECT_EQ(w.window.runtime.activeCommandName(), "LINE");
  EXPECT_EQ(w.window.statusText, "Specify first point:");
}

TEST(MouseRibbon, ALostCaptureDropsThePress) {
  MouseWindow w;
  w.openGroup(kDrawGroup);
  const auto [lx, ly] = w.centreOf(w.flyoutItem("LINE").rect);
  w.host.mouse(msg::kWmLButtonDown, lx, ly);
  w.host.breakCapture();
  // The release is over the tile that was pressed, so only the lost capture can keep LINE from
  // starting.
  w.host.mouse(msg::kWmLButtonUp, lx, ly);
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
}

TEST(MouseCanvas, AClickAtTheLayerRenamePromptCancelsTheRename) {
  MouseWindow w;
  w.submit("LAYER RENAME");
  ASSERT_EQ(w.window.runtime.textEntryState(), 1);
  // The name typed so far is dropped with the rename: the click clears the command line and does
  // not submit it.
  w.host.commandLine = "new";
  const auto [x, y] = w.canvasCentre();
  w.host.mouse(msg::kWmLButtonDown, x, y);
  EXPECT_EQ(w.window.statusText, "Layer rename cancelled: canvas clicked");
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  EXPECT_TRUE(w.host.commandLine.empty());
}

TEST(MouseCanvas, DuringAnInlineTextEditARightClickRepeatsNothingAndALeftPressCommits) {
  MouseWindow w;
  // Leaves LINE as the last command, so the right click below would have something to repeat if
  // the edit did not prevent it.
  w.submit("LINE");
  w.press(msg::kVkEscape);
  Document& d = w.window.document;
  Vec2 at{0.0, 0.0};
  const std::uint64_t id =
      d.store.addText(at, "Hello", 100.0, 0.0, d.defaultEntityStyle(), "", 0, 0.0, 1.2);
  const Aabb2 box = d.store.entityBounds(id);
  // One unit inside the lower left corner of the text's bounds, so that the double click hits the
  // text.
  const DipPoint inside = w.window.worldToScreen({box.minX + 1.0, box.minY + 1.0});
  w.host.mouse(msg::kWmLButtonDblClk, MouseWindow::px(inside.x), MouseWindow::px(inside.y));
  ASSERT_TRUE(w.window.isInlineTextEditActive());
  // Text in the command line would by itself keep a right click from repeating. With the line
  // empty, the running edit is the only thing that can.
  w.host.commandLine.clear();
  const auto [x, y] = w.canvasCentre();
  w.click(msg::kWmRButtonDown, msg::kWmRButtonUp, x + 200, y, x + 200, y);
  EXPECT_TRUE(w.window.runtime.activeCommandName().empty());
  EXPECT_TRUE(w.window.isInlineTextEditActive());
  // The edited text lives in the command line; the left press away from the text takes it from
  // there and ends the edit.
  w.host.commandLine = "Hello again";
  w.host.mouse(msg::kWmLButtonDown, x + 200, y);
  EXPECT_FALSE(w.window.isInlineTextEditActive());
  EXPECT_EQ(w.window.statusText, "Text updated");
}

TEST(MouseCanvas, HoverResolvesTheCursorAndSettlesAfterThePointerRests) {
  MouseWindow w;
  const auto [x, y] = w.canvasCentre();
  w.move(x + 10, y + 10);
  EXPECT_TRUE(w.window.hoverHighlight);
  EXPECT_TRUE(w.window.snapMarker.has_value());
  // The move sets the marker at once and also starts the settle timer, which resolves the point
  // again when the pointer has rested.
  EXPECT_EQ(w.host.timers.at(kTimerHoverSnapSettle), kHoverSettleMs);
  const Vec2 resolved = w.window.cursorDrawingPoint;
  // Removed by hand, so that a marker found after the timer message must come from the settling
  // itself.
  w.window.clearSnapMarker();
  w.send(msg::kWmTimer, kTimerHoverSnapSettle);
  EXPECT_TRUE(w.window.snapMarker.has_value());
  EXPECT_EQ(w.window.cursorDrawingPoint, resolved);
  // The settle runs once per rest: its timer is gone after it has fired.
  EXPECT_FALSE(w.host.timers.contains(kTimerHoverSnapSettle));
  // Off the canvas the hover goes, and the settle finds nothing to do.
  w.move(2, 2);
  EXPECT_FALSE(w.window.hoverHighlight);
  EXPECT_FALSE(w.window.snapMarker.has_value());
  // Sent although the pointer has left the canvas, as a late timer message would be; it must not
  // bring the marker back.
  w.send(msg::kWmTimer, kTimerHoverSnapSettle);
  EXPECT_FALSE(w.window.snapMarker.has_value());
}

// The running command's preview follows the pointer over the active pane only: leaving it for
// the chrome, the other split pane or the window takes the preview away and repaints once.
TEST(MouseCanvas, TheCursorMarkerIsOnOnlyWhileThePointerIsOverTheActivePane) {
  struct Case {
    const char* name;
    bool split;
    std::function<void(MouseWindow&)> leave;
  };
  const Case cases[] = {
      {"chrome", false, [](MouseWindow& w) { w.move(2, 2); }},
      {"out of the window", false, [](MouseWindow& w) { w.send(msg::kWmMouseLeave); }},
      {"other split pane", true,
       [](MouseWindow& w) {
         const auto [x, y] = w.centreOf(w.window.paneRect(1));
         w.move(x, y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseWindow w;
    // Unsnapped, the preview ends at the pointer's own point.
    DraftingSettings settings = w.window.document.draftingSettings();
    // Turns snapping off as a whole, so that no snap point can pull the end of the preview away
    // from the pointer.
    settings.snapMaster = 0;
    w.window.document.setDraftingSettings(settings);
    if (c.split) w.window.setSplitView(SplitViewState::kVertical);
    w.submit("line 0,0");
    // Pane 0 is the active one, also in the split case, where pane 1 is the other pane that the
    // pointer leaves for.
    const auto [x, y] = w.centreOf(w.window.paneRect(0));
    w.move(x + 40, y - 20);
    EXPECT_TRUE(w.window.cursorMarker);
    const InteractionOverlay over = w.window.buildInteractionOverlay();
    // One segment, from the given first point 0,0 to the pointer. Its end is in screen
    // coordinates, so it can be compared with the pixels of the move.
    ASSERT_EQ(over.previewSegments.size(), 1u);
    EXPECT_FLOAT_EQ(over.previewSegments[0].to.x, static_cast<float>(x + 40));
    EXPECT_FLOAT_EQ(over.previewSegments[0].to.y, static_cast<float>(y - 20));

    // Counted just before the pointer leaves, so the comparison sees only the repaints caused by
    // leaving.
    const int before = w.host.invalidations;
    c.leave(w);
    EXPECT_FALSE(w.window.cursorMarker);
    EXPECT_FALSE(w.window.snapMarker.has_value());
    EXPECT_GT(w.host.invalidations, before);
    EXPECT_TRUE(w.window.buildInteractionOverlay().previewSegments.empty());
    // Nothing left to take away: a second leave does not repaint.
    const int after = w.host.invalidations;
    w.send(msg::kWmMouseLeave);
    EXPECT_EQ(w.host.invalidations, after);
  }
}

TEST(MouseCursor, FollowsWhatLiesUnderThePointer) {
  MouseWindow w;
  const auto [x, y] = w.canvasCentre();
  w.move(x, y);
  EXPECT_EQ(w.host.cursor, PointerShape::kCross);
  w.move(2, 2);
  EXPECT_EQ(w.host.cursor, PointerShape::kArrow);
  w.host.mouse(msg::kWmRButtonDown, x, y);
  w.move(x + 20, y);
  EXPECT_EQ(w.host.cursor, PointerShape::kMove);
  w.host.mouse(msg::kWmRButtonUp, x + 20, y);
  w.host.mouse(msg::kWmMButtonDown, x, y);
  // Three pixels are enough here: the middle button shows the move shape without the pointer
  // having to travel far.
  w.move(x + 3, y);
  EXPECT_EQ(w.host.cursor, PointerShape::kMove);
  w.host.mouse(msg::kWmMButtonUp, x + 3, y);

  for (const int mode : {SplitViewState::kVertical, SplitViewState::kHorizontal}) {
    w.window.setSplitView(static_cast<std::uint8_t>(mode));
    const auto [dx, dy] = w.centreOf(w.window.splitterRect());
    w.move(dx, dy);
    // The shape follows the direction in which the divider can be dragged: a vertical split has an
    // upright divider, which moves west and east.
    EXPECT_EQ(w.host.cursor, mode == SplitViewState::kVertical ? PointerShape::kResizeWestEast
                                                               : PointerShape::kResizeNorthSouth);
  }
}

TEST(MouseDivider, DragMovesTheSplitAndEndsOnRelease) {
  MouseWindow w;
  w.window.setSplitView(SplitViewState::kVertical);
  const platform::CanvasRect& c = w.window.layout.canvas;
  const auto [dx, dy] = w.centreOf(w.window.splitterRect());
  w.host.mouse(msg::kWmLButtonDown, dx, dy);
  EXPECT_TRUE(w.host.mouseCaptured);
  // The divider is to stand at 30% of the canvas width, for instance 300 pixels into a canvas of
  // 1000. The target is rounded to a whole pixel, hence the tolerance of 1e-3 on the ratio.
  const int target = MouseWindow::px(c.left + c.width() * 0.3f);
  w.move(target, dy);
  w.host.mouse(msg::kWmLButtonUp, target, dy);
  EXPECT_NEAR(w.window.splitView.ratio, 0.3, 1e-3);
  EXPECT_EQ(w.window.statusText, "MVIEW divider adjusted");
  EXPECT_FALSE(w.host.mouseCaptured);
}

TEST(MouseRulerGuide, ALostCaptureOrEscCancelsTheDragAndReleasesTheMouse) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "capture");
    MouseWindow w;
    w.window.rulers.visible = true;
    // The size message lays the window out again with the rulers switched on; their rectangles are
    // read only after it.
    w.send(msg::kWmSize, 0, msg::packSize(1500, 920));
    const auto [rx, ry] = w.centreOf(w.window.layout.rulerTop);
    w.host.mouse(msg::kWmLButtonDown, rx, ry);
    // A press on the top ruler starts a guide. If it did not, the checks for a cancelled drag
    // would have nothing to test.
    ASSERT_NE(w.window.rulers.guideDrag.protractor.active, 0);
    EXPECT_TRUE(w.host.mouseCaptured);
    const auto [x, y] = w.canvasCentre();
    // The guide is taken well into the canvas before the cancel, so the empty list at the end
    // shows that a cancelled drag leaves no guide behind.
    w.move(x, y);
    if (escape) {
      w.send(msg::kWmKeyDown, msg::kVkEscape);
    } else {
      w.host.breakCapture();
    }
    EXPECT_EQ(w.window.rulers.guideDrag.protractor.active, 0);
    EXPECT_EQ(w.window.statusText, "Guide drag cancelled");
    EXPECT_FALSE(w.host.mouseCaptured);
    EXPECT_TRUE(w.window.rulers.guideList.empty());
  }
}

}  // namespace
}  // namespace kv::ui
