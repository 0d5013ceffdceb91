// The mouse wheel on the main window: it scrolls the open ribbon flyout and the command flap,
// steps the values of the grid-snap popover and of the right panel's grid and text pages, and
// over the canvas zooms about the cursor.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app_window.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/step_series.h"
#include "app/shell/zoom_steps.h"
#include "commands/runtime/number_text.h"
#include "core/geometry/round_to_pico.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

// Rows of the command flap one wheel notch scrolls.
constexpr float kFlapWheelRows = 3.0f;
// The command flap takes the wheel once dragged open further than this.
constexpr float kFlapScrollableHeight = 36.0f;

constexpr float kPanelInset = 16.0f;

std::string number(double value) {
  return fixedNumberText(value, 6);
}

}  // namespace

// Offers the wheel to each consumer in turn and stops at the first that takes it: the tab
// overflow, the ribbon flyout, the command flap, the popover, the side panel. What nobody takes
// reaches the canvas zoom.
void AppWindow::onMouseWheel(msg::PixelPoint pixel, std::int32_t delta) {
  const DipPoint p = pixelsToDips(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
  if (scrollTabOverflow(p, delta) || scrollRibbonFlyout(p, delta)) return;
  if (commandLineState.listOverlay.visible &&
      commandLineState.listOverlay.height > kFlapScrollableHeight) {
    const CommandBrowserLayout flap =
        layoutCommandFlap(layout.sidePanel, commandLineState.listOverlay.height, 1.0f);
    if (containsInclusive(flap.panel, p.x, p.y)) {
      // Every message moves three rows whatever the size of its delta. Scrolling up stops at the
      // first row: from 2 it goes to max(0, 2 - 3) = 0.
      commandLineState.listOverlay.scroll =
          delta <= 0 ? commandLineState.listOverlay.scroll + kFlapWheelRows
                     : std::max(0.0f, commandLineState.listOverlay.scroll - kFlapWheelRows);
      invalidate();
      return;
    }
  }
  if (stepPopoverValue(p, delta > 0) || stepPanelValue(p, delta > 0)) {
    invalidate();
    return;
  }
  zoomAboutCursor(p, delta);
}

// Returns true when a field used the wheel. Over other parts of the popover it returns false, and
// the wheel passes on to the panel and the canvas.
bool AppWindow::stepPopoverValue(DipPoint p, bool up) {
  if (!chromeState.gridSnapPopoverOpen) return false;
  const GridSnapPopoverLayout& popover = layout.gridSnapPopover;
  // Held by reference, so the status texts below show the value as it stands after the setter has
  // run, not the one that was requested.
  const DraftingSettings& drafting = document.drafting;
  if (containsInclusive(popover.spacingField, p.x, p.y)) {
    draftingAids.setGridSnapSpacing(
        stepGridSpacing(drafting.gridSnapSpacing, document.blockEditPrecision != 0, up));
    clearSnapMarker();
    statusText = "Grid snap spacing " + number(drafting.gridSnapSpacing) + " mm";
    journalCommand("GRID snap spacing wheel");
    return true;
  }
  if (containsInclusive(popover.polarField, p.x, p.y)) {
    const double increment = drafting.polarIncrement;
    draftingAids.setPolarIncrement(up ? stepUpAngle(increment) : stepDownAngle(increment));
    clearSnapMarker();
    statusText = "Polar increment " + number(drafting.polarIncrement) + "°";
    journalCommand("POLAR increment wheel");
    return true;
  }
  return false;
}

// A row reacts only if its page is the one showing and the pointer is inside its field; the caller
// then repaints. Over the rest of the panel this returns false and zoomAboutCursor makes its own
// canvas check.
bool AppWindow::stepPanelValue(DipPoint p, bool up) {
  const platform::CanvasRect& panel = layout.sidePanel;
  if (!containsInclusive(panel, p.x, p.y)) return false;
  // The row constants are offsets from the panel's top edge, so the hit test moves along with the
  // panel.
  const auto onRow = [&](float rowTop) {
    const platform::CanvasRect field =
        panelFieldRect(panel.left + kPanelInset, panel.right - kPanelInset, panel.top + rowTop);
    return containsInclusive(field, p.x, p.y);
  };
  if (chromeState.panelPage == kPanelPageGrid && onRow(kGridSpacingRow)) {
    draftingAids.setGridSnapSpacing(
        stepGridSpacing(document.drafting.gridSnapSpacing, document.blockEditPrecision != 0, up));
    clearSnapMarker();
    statusText = "Grid spacing " + number(document.drafting.gridSnapSpacing) + " mm";
    journalCommand("GRID spacing wheel");
  } else if (chromeState.panelPage == kPanelPageGrid && onRow(kGridAngleRow)) {
    // The origin is passed back unchanged because the call sets the whole frame and only the angle
    // should turn.
    draftingAids.setGridFrame(document.gridOrigin.x, document.gridOrigin.y,
                              stepGridAngle(document.gridAngle, up));
    clearSnapMarker();
    // The angle is stored in radians and shown in degrees: pi/4 reads 45.
    statusText = "Grid angle " + number(document.gridAngle * 180.0 / std::numbers::pi) + " deg";
    journalCommand("GRID angle wheel");
  } else if (chromeState.panelPage == kPanelPageText && onRow(kTextHeightRow)) {
    document.textHeight = stepTextDefault(document.textHeight, up, kTextHeightMin, kTextHeightMax);
    statusText = "Text height " + number(document.textHeight) + " mm";
    journalCommand("TEXT height wheel");
  } else if (chromeState.panelPage == kPanelPageText && onRow(kTextRotationRow)) {
    // A rotation that is not finite starts again from 0; adding a step to NaN would leave it NaN
    // for good.
    const double rotation = std::isfinite(document.textRotation) ? document.textRotation : 0.0;
    document.textRotation = rotation + (up ? kTextRotationStep : -kTextRotationStep);
    statusText = "Text rotation " + number(document.textRotation) + " deg";
    journalCommand("TEXT rotation wheel");
  } else if (chromeState.panelPage == kPanelPageText && onRow(kTextWidthRow)) {
    document.mtextWidth = stepTextDefault(document.mtextWidth, up, kMTextWidthMin, kMTextWidthMax);
    statusText = "MText width " + number(document.mtextWidth) + " mm";
    journalCommand("MTEXT width wheel");
  } else if (chromeState.panelPage == kPanelPageText && onRow(kTextLeadingRow)) {
    // The same guard is needed ahead of the clamp below, since std::clamp hands a NaN straight
    // back.
    const double leading =
        std::isfinite(document.textLineSpacing) ? document.textLineSpacing : kLineSpacingMin;
    // Tenths kept on the 1e-12 grid, so that 3.95 + 0.1 reads 4 and not 4.000000000000001.
    document.textLineSpacing =
        std::clamp(roundToPico(leading + (up ? kLineSpacingStep : -kLineSpacingStep)),
                   kLineSpacingMin, kLineSpacingMax);
    statusText = "MText leading " + number(document.textLineSpacing) + " x";
    journalCommand("MTEXT leading wheel");
  } else {
    return false;
  }
  return true;
}

bool AppWindow::scrollRibbonFlyout(DipPoint p, std::int32_t delta) {
  if (layout.openGroup < 0 || !layout.isInsideOpenFlyout(p.x, p.y)) return false;
  const RibbonFlyoutLayout& flyout = layout.flyout;
  // A flyout whose tiles all fit does not take the wheel. The negated comparison also refuses a
  // NaN range.
  if (!(flyout.scrollRange > 0.0)) return false;
  // Kept fractional, so half a notch scrolls half a row. A positive delta moves towards the top:
  // from 10 with a row step of 40, one notch gives -30, clamped to 0.
  const double notches = static_cast<double>(delta) / msg::kWheelNotch;
  layout.flyoutScroll =
      std::clamp(layout.flyoutScroll - notches * flyout.rowStep, 0.0, flyout.scrollRange);
  // The tiles shift under a pointer that has not moved, so the label no longer matches;
  // updateRibbonHover fills it in on the next move.
  pointerInput.ribbonHoverLabel.clear();
  pointerInput.pressedCommand.clear();
  // The tiles moved under a pressed one; its press ends without running anything.
  if (pointerInput.ribbonPressed && host.hasMouseCapture()) host.releaseMouse();
  pointerInput.ribbonPressed = false;
  updateLayout();
  invalidate();
  return true;
}

void AppWindow::zoomAboutCursor(DipPoint p, std::int32_t delta) {
  // The wheel is ignored outside the canvas and when the pane check fails, before any view value
  // is touched.
  if (delta == 0 || !containsInclusive(layout.canvas, p.x, p.y) || !passesPaneCheck(p)) return;
  // The world point under the cursor is read at the old scale, then read again at the new one. The
  // difference between the two is what the centre must move.
  const Vec2 before = screenToWorld(p.x, p.y);
  const double scale = zoomScaleBySteps(viewScale, static_cast<double>(delta) / msg::kWheelNotch,
                                        kMinViewScale, kMaxViewScale);
  // At a zoom limit the scale comes back unchanged, and the hover and snap state are left alone.
  if (scale == viewScale) return;
  viewScale = scale;
  // The drawing point under the cursor stays where it is.
  const Vec2 after = screenToWorld(p.x, p.y);
  // If the cursor read x = 100 before and 80 after, the centre moves by +20 and the cursor reads
  // 100 again.
  viewCentre.x += before.x - after.x;
  viewCentre.y += before.y - after.y;
  boundsOverlay.on = false;
  draftingAids.invalidate();
  // The marker and highlight were found at the old scale. The next mouse move over the active pane
  // sets them up again.
  dropHover();
  invalidate();
}

}  // namespace kv::ui
