/*
 * Presses the window's chrome at client positions and checks what each press changes: the layout,
 * the status text, the drawing's settings, the command line and the journal. Positions are either
 * fixed numbers or rectangles read from the window's layout, so a flyout or popover has to be
 * opened before its parts can be pressed. Tests build their own window, and the table-driven ones
 * build one for each case, so no state carries over. Where a setting is written straight into the
 * document, that only prepares the start value; the press that follows is what gets checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/app/chrome_window.h"

namespace kv::ui {
namespace {

// Indices into the layout's groupButtons, and the values openGroup takes while that group's flyout
// is open; -1 means that none is open.
constexpr int kDraw = 1;
constexpr int kModify = 3;

// Pressing another group's button switches straight to that group with no closing press between.
// Only a press on the button of the group already open closes it, and the flyout's items go with
// it.
TEST(ChromeClickRail, ARailButtonOpensItsGroupAndASecondPressClosesIt) {
  ChromeWindow w;
  const int repaints = w.host.invalidations;
  w.press(35.0f, 172.0f);  // the Draw button
  EXPECT_EQ(w.window.layout.openGroup, kDraw);
  EXPECT_EQ(w.window.layout.openGroup, kDraw);
  EXPECT_TRUE(w.window.layout.flyout.valid);
  EXPECT_EQ(w.window.layout.flyoutItems.size(), 6u);
  // The repaint count must grow, since an opened flyout that asks for no repaint would stay
  // unseen.
  EXPECT_GT(w.host.invalidations, repaints);
  w.pressCentre(w.window.layout.groupButtons[kModify].rect);
  EXPECT_EQ(w.window.layout.openGroup, kModify);
  w.pressCentre(w.window.layout.groupButtons[kModify].rect);
  EXPECT_EQ(w.window.layout.openGroup, -1);
  EXPECT_TRUE(w.window.layout.flyoutItems.empty());
}

// The Draw group has to be opened first, because the LINE tile can be pressed only while its
// flyout is laid out. Running the tile both starts the command and closes the group.
TEST(ChromeClickRibbon, ATilePressRunsItsCommandAndClosesTheFlyout) {
  ChromeWindow w;
  w.press(35.0f, 172.0f);
  w.pressTile("LINE");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.window.statusText, "Specify first point:");
  EXPECT_EQ(w.window.layout.openGroup, -1);
}

TEST(ChromeClickRibbon, AQuickBarButtonRunsItsAction) {
  ChromeWindow w;
  w.press(400.0f, 24.0f);  // Views
  EXPECT_TRUE(w.window.splitView.viewsPopoverOpen);
  // This press lands while the Views popover is still open and must reach its button all the same.
  w.press(760.0f, 24.0f);  // REPORT
  EXPECT_EQ(w.launcher->opened.size(), 1u);
}

// Neither press may close the flyout, start a command or touch the status: one falls inside the
// flyout beside its tiles, the other outside it in the command area.
TEST(ChromeClickRibbon, PressesOnNothingDoNothing) {
  ChromeWindow w;
  w.press(35.0f, 172.0f);
  const RibbonFlyoutLayout& flyout = w.window.layout.flyout;
  // The panel's header lies inside the flyout but holds no tile.
  w.press(static_cast<float>(flyout.panel.left + 20.0), static_cast<float>(flyout.panel.top + 5.0));
  w.press(1000.0f, 870.0f);  // the command area
  EXPECT_EQ(w.window.layout.openGroup, kDraw);
  EXPECT_TRUE(w.window.runtime.activeName.empty());
  EXPECT_EQ(w.window.statusText, "Ready");
}

TEST(ChromeClickViewsPopover, ItsRowsSplitAndAPressOutsideClosesIt) {
  ChromeWindow w;
  w.window.runRibbonAction("$MULTIVIEW");
  // A reference, so each press reads the rectangles as the window has them at that moment, not as
  // they were when the popover opened.
  const Layout& layout = w.window.layout;
  w.pressCentre(layout.horizontalButton);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kHorizontal);
  w.pressCentre(layout.splitViewRow);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kOff);
  w.pressCentre(layout.splitViewRow);  // on again in the last orientation
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kHorizontal);
  w.pressCentre(layout.verticalButton);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kVertical);
  // Three units in from the panel's corner there is no row or button, so the press is swallowed
  // and the popover stays open.
  w.press(layout.viewControlPanel.left + 3.0f, layout.viewControlPanel.top + 3.0f);
  EXPECT_TRUE(w.window.splitView.viewsPopoverOpen);

  // A press on the canvas closes it and is then handled as any other: here, by nothing.
  const std::string status = w.window.statusText;
  w.press(600.0f, 400.0f);
  EXPECT_FALSE(w.window.splitView.viewsPopoverOpen);
  EXPECT_EQ(w.window.statusText, status);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kVertical);
}

// Calls the toggle directly, without a mouse message. Each call flips the flag and writes the
// status that belongs to the new state.
TEST(ChromeClickGridSnapPopover, TheRightClickTogglesItWithItsStatus) {
  ChromeWindow w;
  w.window.toggleGridSnapPopover();
  EXPECT_TRUE(w.window.chromeState.gridSnapPopoverOpen);
  EXPECT_EQ(w.window.statusText, "Grid Snap Properties");
  w.window.toggleGridSnapPopover();
  EXPECT_FALSE(w.window.chromeState.gridSnapPopoverOpen);
  EXPECT_EQ(w.window.statusText, "Grid Snap Properties closed");
}

// In fine mode 0.1 steps up to 0.2 and 0.5 steps down to 0.2; otherwise the spacing moves by a
// factor of ten, 100 to 10 or to 1000. The popover must stay open after a step so that the user
// can press again.
TEST(ChromeClickGridSnapPopover, SpacingStepsThroughItsSeriesAndIsJournaled) {
  const struct {
    const char* name;
    bool fine;
    double from;
    bool up;
    double to;
    const char* status;
  } cases[] = {
      {"fine, up", true, 0.1, true, 0.2, "Grid snap spacing 0.200000 mm"},
      {"fine, down", true, 0.5, false, 0.2, "Grid snap spacing 0.200000 mm"},
      {"decades, down", false, 100.0, false, 10.0, "Grid snap spacing 10.000000 mm"},
      {"decades, up", false, 100.0, true, 1000.0, "Grid snap spacing 1000.000000 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChromeWindow w;
    Document& drawing = w.window.document;
    drawing.blockEditPrecision = c.fine ? 1 : 0;
    // The fine minimum holds only inside a block edit.
    if (c.fine) drawing.blockEditStack = {7};
    // Written straight into the document, so the journal label checked below comes from the press.
    drawing.drafting.gridSnapSpacing = c.from;
    w.window.toggleGridSnapPopover();
    const GridSnapPopoverLayout& popover = w.window.layout.gridSnapPopover;
    w.pressCentre(c.up ? popover.spacingIncrease : popover.spacingDecrease);
    EXPECT_DOUBLE_EQ(drawing.drafting.gridSnapSpacing, c.to);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_EQ(w.lastJournalLabel(), "GRID snap spacing");
    EXPECT_TRUE(w.window.chromeState.gridSnapPopoverOpen);
  }
}

// At 90 an increase leaves the value alone but still writes the status and the journal entry. At 1
// a decrease does nothing to the value, and the next increase goes to 5.
TEST(ChromeClickGridSnapPopover, ThePolarIncrementStopsAtTheEndsOfItsTable) {
  ChromeWindow w;
  w.window.toggleGridSnapPopover();
  const GridSnapPopoverLayout& popover = w.window.layout.gridSnapPopover;
  DraftingSettings& drafting = w.window.document.drafting;
  drafting.polarIncrement = 90.0;
  w.pressCentre(popover.polarIncrease);
  EXPECT_EQ(drafting.polarIncrement, 90.0);
  EXPECT_EQ(w.window.statusText, "Polar increment 90.000000°");
  EXPECT_EQ(w.lastJournalLabel(), "POLAR increment");
  drafting.polarIncrement = 1.0;
  w.pressCentre(popover.polarDecrease);
  EXPECT_EQ(drafting.polarIncrement, 1.0);
  w.pressCentre(popover.polarIncrease);
  EXPECT_EQ(drafting.polarIncrement, 5.0);
}

TEST(ChromeClickGridSnapPopover, ResetClearsTheGridFrame) {
  ChromeWindow w;
  w.window.document.gridOrigin = {5.0, 7.0};
  w.window.document.gridAngle = 0.3;
  // Makes "GRID moved" the newest label, so the label expected at the end can only come from the
  // reset.
  w.window.journalCommand("GRID moved");
  w.window.toggleGridSnapPopover();
  w.pressCentre(w.window.layout.gridSnapPopover.reset);
  EXPECT_EQ(w.window.document.gridOrigin, (Vec2{0.0, 0.0}));
  EXPECT_EQ(w.window.document.gridAngle, 0.0);
  EXPECT_EQ(w.window.statusText, "Grid origin / angle reset");
  EXPECT_EQ(w.lastJournalLabel(), "GRID plane reset");
}

// A press on a bare spot of the panel is kept by the popover. The rail press does two things at
// once: it closes the popover and opens the Draw group.
TEST(ChromeClickGridSnapPopover, AnEmptyPlaceKeepsItOpenAndARailButtonClosesIt) {
  ChromeWindow w;
  w.window.toggleGridSnapPopover();
  const platform::CanvasRect& panel = w.window.layout.gridSnapPopover.panel;
  w.press(panel.left + 4.0f, panel.top + 4.0f);
  EXPECT_TRUE(w.window.chromeState.gridSnapPopoverOpen);
  w.press(35.0f, 172.0f);
  EXPECT_FALSE(w.window.chromeState.gridSnapPopoverOpen);
  EXPECT_EQ(w.window.layout.openGroup, kDraw);
}

TEST(ChromeClickSplitButtons, PaneBSplitsAnUnsplitViewAndActivatesB) {
  ChromeWindow w;
  // The view starts unsplit, and pane B's button splits it in the last orientation used; setting
  // it here fixes which one to expect.
  w.window.splitView.lastMode = SplitViewState::kHorizontal;
  w.window.viewCentre = {10.0, 20.0};
  w.window.viewScale = 2.0;
  w.pressCentre(w.window.layout.paneButtonB);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kHorizontal);
  EXPECT_EQ(w.window.splitView.activePane, 1);
  EXPECT_EQ(w.window.statusText, "Split View pane B");
  // Pane B starts with pane A's view.
  EXPECT_EQ(w.window.viewCentre, (Vec2{10.0, 20.0}));

  // Pane B is active now, so this moves B alone. The window's viewCentre belongs to the active
  // pane: going to A brings back (10,20), and returning to B brings back (50,60).
  w.window.viewCentre = {50.0, 60.0};
  w.pressCentre(w.window.layout.paneButtonA);
  EXPECT_EQ(w.window.splitView.activePane, 0);
  EXPECT_EQ(w.window.viewCentre, (Vec2{10.0, 20.0}));
  EXPECT_EQ(w.window.statusText, "Split View pane A");
  w.pressCentre(w.window.layout.paneButtonB);
  EXPECT_EQ(w.window.viewCentre, (Vec2{50.0, 60.0}));

  w.pressCentre(w.window.layout.splitToggle);
  EXPECT_FALSE(w.window.splitView.isOn());
  // Turning the split on again restores the horizontal orientation it had before it was turned
  // off.
  w.pressCentre(w.window.layout.splitToggle);
  EXPECT_EQ(w.window.splitView.mode, SplitViewState::kHorizontal);
}

// The window's own switches (rulers, grid display) leave the drawing as it was, so the journal
// keeps no step for them.
TEST(ChromeClickStatusBar, EachSlotFlipsItsSwitchAndJournalsTheDrawingsOnes) {
  // The first status is what one press gives from the window's starting state, so an "OFF" there
  // means the switch starts on. The second press must bring the switch back.
  const struct {
    int slot;
    const char* first;
    const char* second;
    bool drawingSetting;
  } cases[] = {
      {kSlotRuler, "RULER ON (F1)", "RULER OFF (F1)", false},
      {kSlotSnapMaster, "SNAP MASTER OFF", "SNAP MASTER ON", true},
      {kSlotGridSnap, "GRID SNAP OFF", "GRID SNAP ON - right-click GSN for properties", true},
      {kSlotGrid, "GRID ON", "GRID OFF", false},
      {kSlotOrtho, "ORTHO ON / POLAR OFF", "ORTHO OFF", true},
      {kSlotObjectSnap, "OSNAP OFF", "OSNAP ON", true},
      {kSlotPolar, "POLAR ON / ORTHO OFF", "POLAR OFF", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    ChromeWindow w;
    const std::size_t entries = w.journal().entries().size();
    w.pressCentre(w.window.layout.statusSlots[c.slot]);
    EXPECT_EQ(w.window.statusText, c.first);
    w.pressCentre(w.window.layout.statusSlots[c.slot]);
    EXPECT_EQ(w.window.statusText, c.second);
    // Counted after both presses: a drawing setting adds one entry for each press, two in all, and
    // a window switch adds none.
    EXPECT_EQ(w.journal().entries().size(), entries + (c.drawingSetting ? 2 : 0));
    if (c.drawingSetting) {
      EXPECT_EQ(w.lastJournalLabel(), "STATUS drafting toggle");
    }
  }
}

// Showing the rulers moves the canvas top down from 90 to 120; hiding them gives the 30 units
// back.
TEST(ChromeClickStatusBar, TheRulerSlotCutsTheRulersOutOfTheCanvas) {
  ChromeWindow w;
  w.pressCentre(w.window.layout.statusSlots[kSlotRuler]);
  EXPECT_TRUE(w.window.rulers.visible);
  EXPECT_EQ(w.window.layout.canvas.top, 120.0f);
  w.pressCentre(w.window.layout.statusSlots[kSlotRuler]);
  EXPECT_EQ(w.window.layout.canvas.top, 90.0f);
}

TEST(ChromeClickStatusBar, ThePlotStyleSlotRunsCtbToggle) {
  ChromeWindow w;
  // The start value is asserted, since the check for 0 below would prove nothing if the display
  // were already off.
  ASSERT_EQ(w.window.document.plotStyleDisplay, 1);
  w.pressCentre(w.window.layout.statusSlots[kSlotPlotStyle]);
  EXPECT_EQ(w.window.document.plotStyleDisplay, 0);
  EXPECT_NE(w.window.statusText, "Ready");
}

// The version-store panel as the version-store commands leave it: shown on a page, its history
// column at the left of the canvas.
struct VersionStoreWindow : ChromeWindow {
  // Sets the panel's state and its column rectangle by hand, with no repository and no command
  // run.
  explicit VersionStoreWindow(int mode) {
    window.versionProject.versionStore.shown = true;
    window.versionProject.versionStore.mode = mode;
    window.layout.versionStoreNav = {25.0f, 90.0f, 221.0f, 804.0f};
  }
  // The same column as versionStoreNav, given as position and size instead of edges: 25 + 196 =
  // 221 and 90 + 714 = 804. The two must agree, or the presses computed from this one miss the
  // column the window tests against.
  PixelRect nav() const { return {25, 90, 196, 714}; }
};

// The buttons only put the command and a trailing space on the command line, ready for the user to
// type the argument. The footer's rectangle does not depend on the mode, so one computed rectangle
// serves for both pages.
TEST(ChromeClickVersionStore, PageTabsChooseTheModeAndButtonsPrefillTheirCommand) {
  VersionStoreWindow w(VersionStorePanel::kNoRepository);
  const PixelRect tab = historyPageTab(w.nav(), VersionStorePanel::kBranch, 1.0);
  w.press(static_cast<float>(tab.x + 10), static_cast<float>(tab.y + 5));
  EXPECT_EQ(w.window.versionProject.versionStore.mode, VersionStorePanel::kBranch);

  const PixelRect footer = historyFooterButton(w.nav(), 1.0);
  w.press(static_cast<float>(footer.x + 10), static_cast<float>(footer.y + 5));
  EXPECT_EQ(w.host.commandLine, "GITBRANCH ");
  EXPECT_EQ(w.window.statusText, "Type branch name and press Enter");

  w.window.versionProject.versionStore.mode = VersionStorePanel::kCommit;
  w.press(static_cast<float>(footer.x + 10), static_cast<float>(footer.y + 5));
  EXPECT_EQ(w.host.commandLine, "GITCOMMIT ");
  EXPECT_EQ(w.window.statusText, "Type Commit message and press Enter");

  // The second button sits above the footer and leaves the status alone.
  w.window.statusText = "Ready";
  w.window.versionProject.versionStore.mode = VersionStorePanel::kBranch;
  // The command line still holds "GITCOMMIT " from the press before, so finding "GITBRANCH " shows
  // that this button wrote it.
  w.press(static_cast<float>(footer.x + 10), static_cast<float>(footer.y - 20));
  EXPECT_EQ(w.host.commandLine, "GITBRANCH ");
  EXPECT_EQ(w.window.statusText, "Ready");
}

// The same Draw position opens its group in a plain window; here the panel being shown must block
// it, and the right panel must stay on its Layers page.
TEST(ChromeClickVersionStore, WhileShownTheRailAndTheRightPanelAreInert) {
  VersionStoreWindow w(VersionStorePanel::kCommit);
  w.press(35.0f, 172.0f);  // the Draw button
  EXPECT_EQ(w.window.layout.openGroup, -1);
  w.press(1300.0f, 110.0f);  // the right panel's page band
  EXPECT_EQ(w.window.chromeState.panelPage, kPanelPageLayers);
  // The status bar still answers.
  w.pressCentre(w.window.layout.statusSlots[kSlotOrtho]);
  EXPECT_EQ(w.window.statusText, "ORTHO ON / POLAR OFF");
}

TEST(ChromeClickVersionStore, ABinderRowSelectsItsSheet) {
  VersionStoreWindow w(VersionStorePanel::kBinder);
  for (const char* name : {"a.dwg", "b.dwg", "c.dwg"})
    w.window.versionProject.versionStore.binder.files.push_back(name);
  const platform::CanvasRect canvas = w.window.layout.canvas;
  // The binder's sheets are laid out over the canvas, so the row is computed from the canvas
  // rectangle cut down to whole pixels.
  const PixelRect binder{static_cast<int>(canvas.left), static_cast<int>(canvas.top),
                         static_cast<int>(canvas.width()), static_cast<int>(canvas.height())};
  // Rows count from zero, so row 1 is the second of the three sheets, and selectedSheet holds the
  // same index.
  const PixelRect row = binderSheetRow(binder, 1);
  w.press(static_cast<float>(row.x + 10), static_cast<float>(row.y + 5));
  EXPECT_EQ(w.window.versionProject.versionStore.selectedSheet, 1u);
}

}  // namespace
}  // namespace kv::ui
