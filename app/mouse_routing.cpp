// Mouse messages of the main window: which interaction a message feeds, the cursor shape, the
// hover over the ribbon and the canvas, and the clean-up when the capture or the focus goes.
#include <algorithm>

#include "app/app_window.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

msg::PixelPoint pointOf(const msg::WindowMessage& message) {
  return {msg::pointX(message.lParam), msg::pointY(message.lParam)};
}

}  // namespace

// Routes one window message to its handler. An empty result means the message was not answered
// here; 0 or 1 means it was. The button-up and double-click handlers for the left button supply
// their own result.
std::optional<std::int64_t> AppWindow::handleMouseMessage(const msg::WindowMessage& message) {
  // Decoded before the switch for every message, but meaningful only where lParam carries a
  // position. The set-cursor case reads lParam as a hit code instead, which is why onSetCursor
  // asks the host for the pointer.
  const msg::PixelPoint pixel = pointOf(message);
  switch (message.id) {
    case msg::kWmSetCursor:
      if (message.lParam != msg::kHitClient) return std::nullopt;
      onSetCursor();
      return 1;
    case msg::kWmMouseMove:
      onMouseMove(pixel);
      return 0;
    case msg::kWmLButtonDown:
      onLeftButtonDown(pixel, message.modifiers);
      return 0;
    case msg::kWmLButtonUp:
      return onLeftButtonUp(pixel);
    case msg::kWmLButtonDblClk:
      return onLeftButtonDoubleClick(pixel);
    case msg::kWmRButtonDown:
      onRightButtonDown(pixel);
      return 0;
    case msg::kWmRButtonUp:
      onRightButtonUp(pixel);
      return 0;
    case msg::kWmMButtonDown:
      onMiddleButtonDown(pixel);
      return 0;
    case msg::kWmMButtonUp:
      endMiddleButtonPan();
      return 0;
    case msg::kWmMButtonDblClk:
      onMiddleButtonDoubleClick(pixel, message.modifiers);
      return 0;
    case msg::kWmMouseWheel:
      onMouseWheel(pixel, msg::wheelDelta(message.wParam));
      return 0;
    case msg::kWmCaptureChanged:
      onCaptureChanged();
      return 0;
    case msg::kWmMouseLeave:
      leaveCanvas();
      return 0;
    case msg::kWmActivateApp:
      // Only losing the activation has work to do, and the message counts as unanswered either
      // way.
      if (message.wParam == 0) onActivateApp(false);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void AppWindow::onSetCursor() {
  msg::PointerShape shape = msg::PointerShape::kArrow;
  const std::optional<msg::PixelPoint> pointer = host.pointerPosition();
  // A running pan is tested first, so the move shape stays even while the pointer crosses the
  // splitter, the rulers or the ribbon.
  if (pointerInput.rightButtonPan.isActive() || pointerInput.middleButtonPan) {
    shape = msg::PointerShape::kMove;
  } else if (pointer) {
    const DipPoint p = pixelsToDips(static_cast<float>(pointer->x), static_cast<float>(pointer->y));
    const bool onRuler = rulers.isVisible() && (containsInclusive(layout.rulerTop, p.x, p.y) ||
                                                containsInclusive(layout.rulerRight, p.x, p.y));
    // The splitter is tested before the canvas, so that its resize shape wins wherever the two
    // overlap. Panes side by side have a divider that moves west to east.
    if (splitView.isOn() && containsInclusive(splitterRect(), p.x, p.y)) {
      shape = splitView.mode == SplitViewState::kVertical ? msg::PointerShape::kResizeWestEast
                                                          : msg::PointerShape::kResizeNorthSouth;
    } else if (containsInclusive(layout.canvas, p.x, p.y) || onRuler) {
      shape = msg::PointerShape::kCross;
    }
  }
  host.setCursor(shape);
}

// Shifts the view centre so that the drawing follows the pointer. The distance comes in DIPs and
// is divided by the scale; y takes the opposite sign because screen y grows downwards. At scale 2,
// a move of (10, 10) changes the centre by (-5, +5).
void AppWindow::panView(double dx, double dy) {
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(viewScale > 0.0)) return;
  viewCentre.x -= dx / viewScale;
  viewCentre.y += dy / viewScale;
}

// Clears the hover state without repainting, which is left to the caller. The cursorMarker flag is
// not touched; leaveCanvas clears that one itself.
void AppWindow::dropHover() {
  hoverHighlight = false;
  clearSnapMarker();
  draftingAids.clearCursorResolution();
}

void AppWindow::leaveCanvas() {
  // Read before the flags are cleared, so that repeated calls while the pointer is off the canvas
  // do not repaint each time.
  const bool shown = hoverHighlight || cursorMarker;
  cursorMarker = false;
  dropHover();
  // The settle timer finds the hover gone and does nothing.
  if (shown) invalidate();
}

// Gives the move to the first interaction that claims it. A right-button pan shuts out everything
// else; the divider, solar panel and command list drags return before the ribbon hover is updated,
// while the drags further down let it run. Plain canvas hover is the last resort.
void AppWindow::onMouseMove(msg::PixelPoint pixel) {
  if (pointerInput.rightButtonPan.isActive()) {
    // A move that yields no step changes nothing on screen, yet it is still consumed by the return
    // below.
    if (const std::optional<PanStep> step = pointerInput.rightButtonPan.move(pixel.x, pixel.y)) {
      const DipPoint d = pixelsToDips(static_cast<float>(step->dx), static_cast<float>(step->dy));
      panView(d.x, d.y);
      boundsOverlay.on = false;
      draftingAids.invalidate();
      clearSnapMarker();
      hoverHighlight = false;
      invalidate();
    }
    return;
  }
  const DipPoint p = pixelsToDips(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
  hoverTabStrip(p);
  followPrintPreview(p);
  if (splitView.dividerDragging) {
    const bool sideBySide = splitView.mode == SplitViewState::kVertical;
    const float start = sideBySide ? layout.canvas.left : layout.canvas.top;
    const float extent = sideBySide ? layout.canvas.width() : layout.canvas.height();
    // The ratio is the pointer's share of the canvas along the split direction: with left 100 and
    // width 800, a pointer at 500 gives 0.5. The lower bound of 1 prevents a division by zero on a
    // collapsed canvas.
    splitView.setRatio(((sideBySide ? p.x : p.y) - start) / std::max(1.0f, extent));
    invalidate();
    return;
  }
  if (solarTabState.solarDragMode != kSolarDragNone) {
    dragSolarPanel(p.x, p.y);
    return;
  }
  if (commandLineState.listOverlay.dragging) {
    // The list may grow to 18 DIPs short of the window's bottom. With a height of 700 and a start
    // at 100 the limit is 582, so a pointer at 690 asks for 590 and gets 582. The outer maximum
    // keeps the limit from falling below 0, which std::clamp requires.
    const float limit =
        std::max(0.0f, layout.height - commandLineState.listOverlay.dragStartY - 18.0f);
    commandLineState.listOverlay.height =
        std::clamp(p.y - commandLineState.listOverlay.dragStartY, 0.0f, limit);
    invalidate();
    return;
  }
  updateRibbonHover(p);
  if (rulers.guideDrag.protractor.active != 0) {
    updateRulerGuideDrag(p.x, p.y);
  } else if (pointerInput.boxSelection.active) {
    updateBoxSelection(p.x, p.y);
  } else if (editState.gumballDragActive) {
    updateEdgeAutoPan(p.x, p.y);
    updateGumballDrag(p.x, p.y);
  } else if (pointerInput.middleButtonPan) {
    // The last position is kept in pixels and moved forward after every step, so each pan covers
    // just the distance since the previous message.
    const DipPoint last = pixelsToDips(static_cast<float>(pointerInput.middlePanLast.x),
                                       static_cast<float>(pointerInput.middlePanLast.y));
    panView(p.x - last.x, p.y - last.y);
    pointerInput.middlePanLast = pixel;
    hoverHighlight = false;
    invalidate();
  } else {
    hoverCanvas(p);
  }
}

// Settles the open group first, then looks up the item under the pointer, so the lookup follows
// any flyout change. The label and the command are each compared with the stored value, and a
// repaint is requested only when one differs.
void AppWindow::updateRibbonHover(DipPoint p) {
  // Resting on a rail button opens its flyout; leaving both the button and the flyout closes it.
  const int group = layout.groupButtonAt(p.x, p.y);
  if (group >= 0 && group != layout.openGroup) {
    setOpenRibbonGroup(group);
  } else if (group < 0 && layout.openGroup >= 0 && !layout.isInsideOpenFlyout(p.x, p.y)) {
    pointerInput.ribbonHoverLabel.clear();
    setOpenRibbonGroup(-1);
  }
  const RibbonItem* item = layout.quickItemAt(p.x, p.y);
  if (!item) item = layout.flyoutItemAt(p.x, p.y);
  std::string label = item ? item->label : std::string();
  if (label != pointerInput.ribbonHoverLabel) {
    pointerInput.ribbonHoverLabel = std::move(label);
    invalidate();
  }
  std::string command;
  // The first region containing the point wins, so the order of hitRegions decides between
  // overlapping ones.
  for (const HitRegion& region : layout.hitRegions) {
    if (containsInclusive(region.rect, p.x, p.y)) {
      command = region.command;
      break;
    }
  }
  if (command != pointerInput.hoveredCommand) {
    pointerInput.hoveredCommand = std::move(command);
    invalidate();
  }
  // The binder's rows light up under the pointer; the layout works out which.
  if (versionProject.versionStore.shown &&
      versionProject.versionStore.mode == VersionStorePanel::kBinder) {
    updateLayout();
    invalidate();
  }
}

void AppWindow::hoverCanvas(DipPoint p) {
  if (layout.isInsideOpenFlyout(p.x, p.y)) {
    leaveCanvas();
    host.killTimer(kTimerHoverSnapSettle);
    return;
  }
  const int pane = paneAt(p.x, p.y);
  // Hover belongs to the active pane only; another pane, or no pane at all, is treated like
  // leaving the canvas.
  if (pane < 0 || pane != splitView.activePane) {
    leaveCanvas();
    return;
  }
  // These three values are taken before resolveCursorPoint runs, because the comparison below has
  // to tell whether resolving the new point changed the marker or the drafting aids.
  const bool wasHovering = hoverHighlight && cursorMarker;
  const std::optional<ResolvedPoint> markerBefore = snapMarker;
  const ResolvedPoint aidsBefore = draftingAids.cursorResolution();
  pointerInput.hoverPoint = p;
  hoverHighlight = true;
  cursorMarker = true;
  runtime.setCursorPoint(resolveCursorPoint(p.x, p.y).point);
  // A move that changes neither of them, with no command running and no option marker, skips the
  // repaint. The first move after the hover was dropped always draws.
  if (!wasHovering || !runtime.activeCommandName().empty() || commandLineState.optionMarker ||
      snapMarker != markerBefore || draftingAids.cursorResolution() != aidsBefore)
    invalidate();
  // Set again on each hovering move; onHoverSnapSettle then resolves the stored hoverPoint once
  // more.
  host.setTimer(kTimerHoverSnapSettle, kHoverSettleMs);
}

void AppWindow::onHoverSnapSettle() {
  // Killed first to make the timer fire once. It is set again below only while the worker is still
  // running.
  host.killTimer(kTimerHoverSnapSettle);
  // The hover may have ended, or a drag begun, after the timer was set.
  if (!hoverHighlight || pointerInput.middleButtonPan || pointerInput.boxSelection.active ||
      rulers.guideDrag.protractor.active != 0)
    return;
  runtime.setCursorPoint(
      resolveCursorPoint(pointerInput.hoverPoint.x, pointerInput.hoverPoint.y).point);
  invalidate();
  // The precise snap arrives from the background task; look again until it has.
  if (draftingAids.snapTelemetry().workerRunning)
    host.setTimer(kTimerHoverSnapSettle, kHoverSettleRetryMs);
}

// Ends whatever interaction relied on the capture. Windows also sends this message when the window
// gives up the capture itself, so each step has to tolerate a drag that has already ended.
void AppWindow::onCaptureChanged() {
  pointerInput.ribbonPressed = false;
  pointerInput.pressedCommand.clear();
  pointerInput.rightButtonPan.cancel();
  pointerInput.middleButtonPan = false;
  solarTabState.solarDragMode = kSolarDragNone;
  // A box cut short by another window is dropped, never applied.
  dropBoxSelection();
  endGumballDrag(true);
  // The system took the pointer away, so the release that would place the guide never comes.
  if (rulers.guideDrag.protractor.active != 0) cancelRulerGuideDrag();
  invalidate();
}

void AppWindow::onActivateApp(bool active) {
  if (active || !pointerInput.rightButtonPan.isActive()) return;
  // Cancelled before the release, so that a capture message caused by the release finds the pan
  // already over.
  pointerInput.rightButtonPan.cancel();
  if (host.hasMouseCapture()) host.releaseMouse();
}

// Returns true when Escape was used up by a drag. One call ends one drag, the pan before the
// guide. Nothing here moves the view back to where the pan began.
bool AppWindow::cancelDragOnEscape() {
  if (pointerInput.rightButtonPan.isActive()) {
    pointerInput.rightButtonPan.cancel();
    if (host.hasMouseCapture()) host.releaseMouse();
    statusText = "View pan cancelled";
    invalidate();
    return true;
  }
  if (rulers.guideDrag.protractor.active != 0) {
    cancelRulerGuideDrag();
    return true;
  }
  return false;
}

// Ends the drag at the point where it was pressed rather than at the pointer, with the last
// argument set to true to mark the cancellation.
void AppWindow::cancelRulerGuideDrag() {
  endRulerGuideDrag(static_cast<float>(rulers.guideDrag.pressX),
                    static_cast<float>(rulers.guideDrag.pressY), true);
}

}  // namespace kv::ui
