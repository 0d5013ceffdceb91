// A left press on the window chrome: the version-store button and panel, the popovers, the
// split-view buttons, the status-bar toggles, the rail, the right panel and the ribbon buttons,
// tested in that order; the first that takes the press ends it.
#include <string>

#include "app/app_window.h"
#include "app/shell/step_series.h"
#include "commands/runtime/number_text.h"

namespace kv::ui {
namespace {

// Turns a left press on the chrome into state changes and status text. Each helper tests the press
// against the shared layout's rectangles and returns true once it has consumed it, which stops
// handleChromeClick from asking the next one. An open popover closes on a press outside its panel
// but returns false, so the same press still reaches the control under it. Page, ruler and
// ribbon-group changes call updateLayout before invalidate, so the next press is tested against
// the new rectangles. Ribbon and plot-style presses go on to the command side through
// runRibbonAction and runtime.execute.
constexpr char kStatusToggleJournal[] = "STATUS drafting toggle";

// The version-store button in the top bar, measured from the window's right edge.
constexpr float kVersionButtonFromRight = 220.0f;
// At a layout width of 1000 the button covers x 780 to 878, both edges included, and it moves with
// the right edge as the width changes.
constexpr float kVersionButtonToRight = 122.0f;
constexpr float kVersionButtonTop = 8.0f;
constexpr float kVersionButtonBottom = 38.0f;

}  // namespace

void AppWindow::handleChromeClick(float x, float y) {
  // Must come first: while the panel is shown it also swallows presses on the side panel, the rail
  // and the band around the canvas, which the later tests would act on.
  if (clickVersionStore(x, y)) return;
  if (clickViewsPopover(x, y)) return;
  if (clickGridSnapPopover(x, y)) return;
  if (clickSplitButtons(x, y)) return;
  if (clickStatusSlot(x, y)) return;
  if (clickRailButton(x, y)) return;
  // A press inside the side panel ends here whether or not it met a control, so no ribbon item is
  // looked up for it.
  if (containsInclusive(layout.sidePanel, x, y)) {
    clickSidePanel(x, y);
    return;
  }
  // A quick item wins over a flyout item at the same point; null from both lookups leaves the
  // press without effect.
  const RibbonItem* item = layout.quickItemAt(x, y);
  if (!item) item = layout.flyoutItemAt(x, y);
  if (!item) return;
  // The layout is rebuilt by the action; the command must outlive the item.
  const std::string command = item->command;
  runRibbonAction(command);
}

// The button is tested before the shown flag, so it also works while the panel is closed. After
// that an open panel tries the binder, then the history hit test, then the inert area.
bool AppWindow::clickVersionStore(float x, float y) {
  const float w = layout.width;
  if (x >= w - kVersionButtonFromRight && x <= w - kVersionButtonToRight &&
      y >= kVersionButtonTop && y <= kVersionButtonBottom) {
    runRibbonAction("KALVGIT");
    return true;
  }
  if (!versionProject.versionStore.shown) return false;
  // A miss in the binder falls through to the history hit test below, so a press in the navigation
  // area still counts in this mode.
  if (versionProject.versionStore.mode == VersionStorePanel::kBinder) {
    const BinderHit hit = hitTestBinderPanel(toPixelRect(layout.canvas), x, y,
                                             versionProject.versionStore.binder.files.size(),
                                             versionProject.versionStore.binderScroll);
    if (hit.action == kBinderActionSelectSheet) {
      versionProject.versionStore.selectedSheet = static_cast<std::size_t>(hit.sheet);
      updateLayout();
      invalidate();
      return true;
    }
    if (hit.action != kBinderActionNone) {
      // The action value itself is passed on as a key code, so the press shares the keyboard's
      // handler.
      handleBinderPanelKey(static_cast<unsigned>(hit.action));
      return true;
    }
  }
  const HistoryHit hit = hitTestHistoryPanel(toPixelRect(layout.versionStoreNav), x, y,
                                             versionProject.versionStore.mode, 1.0);
  switch (hit.kind) {
    case kHistoryPageTab: {
      // The old page is read before mode is overwritten, because entering and leaving a comparison
      // depend on both. Commit to compare may start one, compare to commit ends it, and compare to
      // compare does neither.
      const bool wasCompare = versionProject.versionStore.mode == VersionStorePanel::kCompare;
      versionProject.versionStore.mode = hit.value;
      if (wasCompare && hit.value != VersionStorePanel::kCompare) endMviewCompare();
      // Without a project root, or with a comparison already present, the page still switches but
      // no comparison is started.
      if (!wasCompare && hit.value == VersionStorePanel::kCompare &&
          !versionProject.versionProjectRoot.empty() && !versionProject.mviewCompare)
        startMviewCompare({"GITCOMPARE"});
      updateLayout();
      invalidate();
      return true;
    }
    case kHistoryFooter:
      // Only the command word is put on the line; the user adds the message or name and submits
      // it. On other pages the press is merely consumed.
      if (versionProject.versionStore.mode == VersionStorePanel::kCommit) {
        setCommandLineText("GITCOMMIT");
        statusText = "Type Commit message and press Enter";
      } else if (versionProject.versionStore.mode == VersionStorePanel::kBranch) {
        setCommandLineText("GITBRANCH");
        statusText = "Type branch name and press Enter";
      }
      invalidate();
      return true;
    case kHistorySecondButton:
      if (versionProject.versionStore.mode == VersionStorePanel::kCommit)
        setCommandLineText("GITCOMMIT");
      if (versionProject.versionStore.mode == VersionStorePanel::kBranch)
        setCommandLineText("GITBRANCH");
      return true;
    case kHistoryPanel:
      return true;
    default:
      break;
  }
  // The panel takes the place of the drawing: the right panel and the band around the canvas,
  // the rail with it, stay inert while it is shown.
  if (containsInclusive(layout.sidePanel, x, y)) return true;
  // With the tab strip ending at y 80 and the command line starting at 900, a press at y 500
  // beside the canvas is swallowed, while one inside the canvas or at y 950 returns false and goes
  // on.
  return y >= layout.tabStrip.bottom && y <= layout.commandLine.top &&
         !containsInclusive(layout.canvas, x, y);
}

// The scroll test needs the old group, so it runs before the assignment. Going from group 2 to 2
// keeps the scroll; closing with -1 and opening 2 again starts at the top.
void AppWindow::setOpenRibbonGroup(int group) {
  // Another group's tiles start at their top.
  if (group != layout.openGroup) layout.flyoutScroll = 0.0;
  layout.openGroup = group;
  updateLayout();
  invalidate();
}

bool AppWindow::clickViewsPopover(float x, float y) {
  if (!splitView.viewsPopoverOpen) return false;
  if (!containsInclusive(layout.viewControlPanel, x, y)) {
    splitView.viewsPopoverOpen = false;
    invalidate();
    return false;
  }
  if (containsInclusive(layout.splitViewRow, x, y)) {
    // The row works as a switch: on goes to kOff, and off goes to the mode held in lastMode.
    setSplitView(
        static_cast<std::uint8_t>(splitView.isOn() ? SplitViewState::kOff : splitView.lastMode));
  } else if (containsInclusive(layout.verticalButton, x, y)) {
    setSplitView(SplitViewState::kVertical);
  } else if (containsInclusive(layout.horizontalButton, x, y)) {
    setSplitView(SplitViewState::kHorizontal);
  }
  // A press between the controls is consumed too, so it cannot act on anything behind the panel.
  return true;
}

void AppWindow::toggleGridSnapPopover() {
  chromeState.gridSnapPopoverOpen = !chromeState.gridSnapPopoverOpen;
  statusText =
      chromeState.gridSnapPopoverOpen ? "Grid Snap Properties" : "Grid Snap Properties closed";
  invalidate();
}

bool AppWindow::clickGridSnapPopover(float x, float y) {
  if (!chromeState.gridSnapPopoverOpen) return false;
  const GridSnapPopoverLayout& popover = layout.gridSnapPopover;
  if (!containsInclusive(popover.panel, x, y)) {
    chromeState.gridSnapPopoverOpen = false;
    invalidate();
    return false;
  }
  // A reference, not a copy: the status texts below read the settings after the setter has run.
  const DraftingSettings& drafting = document.drafting;
  const bool spacingDown = containsInclusive(popover.spacingDecrease, x, y);
  const bool spacingUp = containsInclusive(popover.spacingIncrease, x, y);
  const bool polarDown = containsInclusive(popover.polarDecrease, x, y);
  const bool polarUp = containsInclusive(popover.polarIncrease, x, y);
  if (spacingDown || spacingUp) {
    draftingAids.setGridSnapSpacing(
        stepGridSpacing(drafting.gridSnapSpacing, document.blockEditPrecision != 0, spacingUp));
    statusText = "Grid snap spacing " + fixedNumberText(drafting.gridSnapSpacing, 6) + " mm";
    journalCommand("GRID snap spacing");
  } else if (polarDown || polarUp) {
    const double increment = drafting.polarIncrement;
    draftingAids.setPolarIncrement(polarDown ? stepDownAngle(increment) : stepUpAngle(increment));
    statusText = "Polar increment " + fixedNumberText(drafting.polarIncrement, 6) + "°";
    journalCommand("POLAR increment");
  } else if (containsInclusive(popover.reset, x, y)) {
    draftingAids.setGridFrame(0.0, 0.0, 0.0);
    statusText = "Grid origin / angle reset";
    journalCommand("GRID plane reset");
  } else {
    // Blank panel area: the press is consumed, with nothing changed, journaled or redrawn.
    return true;
  }
  invalidate();
  return true;
}

bool AppWindow::clickSplitButtons(float x, float y) {
  if (containsInclusive(layout.paneButtonA, x, y)) {
    // Only a split with pane B active has a view to swap; otherwise just the status text is set.
    if (splitView.isOn() && splitView.activePane == 1) {
      // switchPane takes the current view and returns that of the pane switched to. Both centre
      // and scale must be copied back, or the window would go on drawing with the old pane's view.
      const PaneView view = splitView.switchPane(0, viewCentre, viewScale);
      viewCentre = view.centre;
      viewScale = view.scale;
    }
    statusText = "Split View pane A";
  } else if (containsInclusive(layout.paneButtonB, x, y)) {
    // A press on B with the split off first turns it on in lastMode, since there is no second pane
    // to switch to before that.
    if (!splitView.isOn()) setSplitView(static_cast<std::uint8_t>(splitView.lastMode));
    const PaneView view = splitView.switchPane(1, viewCentre, viewScale);
    viewCentre = view.centre;
    viewScale = view.scale;
    statusText = "Split View pane B";
  } else if (containsInclusive(layout.splitToggle, x, y)) {
    setSplitView(
        static_cast<std::uint8_t>(splitView.isOn() ? SplitViewState::kOff : splitView.lastMode));
    return true;
  } else {
    return false;
  }
  // The snap result and the aids were worked out in the other pane's view.
  dropCursorResolution();
  invalidate();
  return true;
}

// Toggles share the journal entry and redraw at the end; the plot-style slot returns before them,
// and an unknown slot returns false with nothing changed.
bool AppWindow::clickStatusSlot(float x, float y) {
  const int slot = layout.statusSlotAt(x, y);
  switch (slot) {
    case kSlotRuler:
      rulers.visible = !rulers.visible;
      // Hiding the rulers also ends the protractor, so it does not stay active without them.
      if (!rulers.visible) rulers.guideDrag.protractor.active = 0;
      updateLayout();
      statusText = rulers.visible ? "RULER ON (F1)" : "RULER OFF (F1)";
      break;
    case kSlotSnapMaster:
      statusText = draftingAids.toggleSnapMaster() ? "SNAP MASTER ON" : "SNAP MASTER OFF";
      // The marker on screen may come from the snap setting just changed, so it is dropped in both
      // directions.
      clearSnapMarker();
      break;
    case kSlotGridSnap:
      statusText = draftingAids.toggleGridSnap() ? "GRID SNAP ON - right-click GSN for properties"
                                                 : "GRID SNAP OFF";
      break;
    case kSlotGrid:
      chromeState.gridVisible = !chromeState.gridVisible;
      statusText = chromeState.gridVisible ? "GRID ON" : "GRID OFF";
      break;
    case kSlotOrtho:
      statusText = draftingAids.toggleOrtho() ? "ORTHO ON / POLAR OFF" : "ORTHO OFF";
      break;
    case kSlotObjectSnap:
      statusText = draftingAids.toggleObjectSnap() ? "OSNAP ON" : "OSNAP OFF";
      clearSnapMarker();
      break;
    case kSlotPolar:
      statusText = draftingAids.togglePolar() ? "POLAR ON / ORTHO OFF" : "POLAR OFF";
      break;
    case kSlotPlotStyle:
      // The command journals itself through its reply.
      applyCommandReply(runtime.execute("CTBTOGGLE"));
      return true;
    default:
      return false;
  }
  journalCommand(kStatusToggleJournal);
  invalidate();
  return true;
}

bool AppWindow::clickRailButton(float x, float y) {
  const int group = layout.groupButtonAt(x, y);
  if (group < 0) return false;
  // With group 2 open, its own button passes -1 and closes it, while button 5 passes 5 and
  // replaces it.
  setOpenRibbonGroup(group == layout.openGroup ? -1 : group);
  return true;
}

}  // namespace kv::ui
