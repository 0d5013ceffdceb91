// Mouse buttons on the main window: a left press is tested against the window's parts in a fixed
// order and starts at most one interaction, which its release ends; the right button pans or
// repeats the last command, the middle button pans and, pressed twice, zooms.
#include <utility>

#include "app/app_window.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "commands/runtime/command_index.h"
#include "commands/selection/pick.h"
#include "commands/selection/selection_bounds.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

// Share of the pane a middle double-click fills with the selection.
constexpr double kZoomSelectionFill = 0.9;
// The command flap counts as expanded when dragged open further than this.
constexpr float kFlapExpandedHeight = 36.0f;

DipPoint dipsOf(const AppWindow& window, msg::PixelPoint pixel) {
  return window.pixelsToDips(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
}

}  // namespace

// The pane under the point becomes the active one; false when there is none, or when the press
// only switched panes, which is all it does then.
bool AppWindow::passesPaneCheck(DipPoint p) {
  // Remembered before activatePaneAt, which may change it; the comparison afterwards shows whether
  // the press did more than switch panes.
  const int before = splitView.activePane;
  return activatePaneAt(p.x, p.y) && splitView.activePane == before;
}

// Tries the targets in order and returns at the first that takes the press, so the order decides
// who wins where areas overlap. Popovers and in-place edits that the press only dismisses let it
// go on to what lies beneath. The canvas comes near the end, and whatever is left goes to the
// general chrome handler.
void AppWindow::onLeftButtonDown(msg::PixelPoint pixel, std::uint32_t modifiers) {
  // A right-button pan holds the mouse capture; starting a second interaction now would leave two
  // of them sharing it.
  if (pointerInput.rightButtonPan.isActive()) return;
  const DipPoint p = dipsOf(*this, pixel);
  const bool inCanvas = containsInclusive(layout.canvas, p.x, p.y);
  if (pickPrintCorner(p)) return;
  // The press is used up by ending the rename, so it doesn't also select or draw something.
  if (inCanvas && isLayerRenameActive()) {
    cancelLayerRename();
    return;
  }
  if (inCanvas && runtime.textEntryState() == 1) {
    runtime.cancel();
    host.setCommandLineText("");
    statusText = "Layer rename cancelled: canvas clicked";
    invalidate();
    return;
  }
  // The version-store button in the top bar is the chrome's first test, and nothing before
  // that test lies over it.
  if (versionProject.versionStore.shown && (containsInclusive(layout.versionStoreNav, p.x, p.y) ||
                                            containsInclusive(layout.sidePanel, p.x, p.y))) {
    handleChromeClick(p.x, p.y);
    return;
  }
  if (handleNoticePanelClick(p.x, p.y)) return;
  if (handleSolarPanelClick(p.x, p.y)) return;
  if (splitView.viewsPopoverOpen) {
    if (containsInclusive(layout.viewControlPanel, p.x, p.y)) {
      handleChromeClick(p.x, p.y);
      return;
    }
    // A press outside the popover closes it and goes on, except on the views button itself. That
    // button's command runs on release, and closing here would let it find the popover already
    // shut.
    const RibbonItem* quick = layout.quickItemAt(p.x, p.y);
    if (!quick || quick->command != kViewsCommand) {
      splitView.viewsPopoverOpen = false;
      invalidate();
    }
  }
  // The version store lies over the canvas: a press there never reaches the drawing, and only the
  // binder mode passes it on to the chrome.
  if (versionProject.versionStore.shown && inCanvas) {
    if (versionProject.versionStore.mode == VersionStorePanel::kBinder) handleChromeClick(p.x, p.y);
    return;
  }
  if (splitView.isOn() && containsInclusive(splitterRect(), p.x, p.y)) {
    // The active pane's centre and scale are stored before the divider moves, so the pane's record
    // is current while the sizes change.
    splitView.storeActiveView(viewCentre, viewScale);
    splitView.dividerDragging = true;
    host.captureMouse();
    return;
  }
  // A press anywhere else ends a text edited in place by committing it; the press goes on.
  if (isInlineTextEditActive()) commitInlineTextEdit();
  // Where two regions overlap, the one earlier in the list gets the press.
  for (const HitRegion& region : layout.hitRegions) {
    if (containsInclusive(region.rect, p.x, p.y)) {
      pressCommandButton(region.command);
      return;
    }
  }
  if (clickImportReportBanner(p)) return;
  if (pressCommandFlap(p)) return;
  if (chromeState.gridSnapPopoverOpen) {
    if (containsInclusive(layout.gridSnapPopover.panel, p.x, p.y)) {
      handleChromeClick(p.x, p.y);
      return;
    }
    // Follows the same pattern as the views popover: a press elsewhere closes it and goes on,
    // while its own status slot is left to handle the open popover itself.
    if (layout.statusSlotAt(p.x, p.y) != kSlotGridSnap) {
      chromeState.gridSnapPopoverOpen = false;
      invalidate();
    }
  }
  if (handleTabStripClick(p.x, p.y)) return;
  if (clickXrefSourceTab(p.x, p.y)) return;
  if (rulers.isVisible() && containsInclusive(layout.rulerCorner, p.x, p.y)) {
    switchRulerUnit();
    statusText = rulers.unit == kRulerUnitInches ? "Ruler: IN (display only; drawing remains in mm)"
                                                 : "Ruler: MM (display only; drawing unchanged)";
    invalidate();
    return;
  }
  if (beginRulerGuideDrag(p.x, p.y)) return;
  // Quick items are looked up before flyout tiles, and onLeftButtonUp uses the same order. The two
  // must agree, or a press and release at one spot could name different commands and cancel each
  // other.
  const RibbonItem* item = layout.quickItemAt(p.x, p.y);
  if (!item) item = layout.flyoutItemAt(p.x, p.y);
  if (item) {
    // The action runs on the release over the same item.
    pointerInput.pressedCommand = item->command;
    pointerInput.ribbonPressed = true;
    // With the capture held, the release is delivered even outside the window, so the pressed
    // state can't be left behind.
    host.captureMouse();
    invalidate();
    return;
  }
  if (layout.openGroup >= 0) {
    // A press between the tiles of an open flyout is swallowed, so it neither closes the flyout
    // nor reaches the canvas below. A press outside closes the flyout and goes on.
    if (layout.isInsideOpenFlyout(p.x, p.y)) return;
    pointerInput.ribbonHoverLabel.clear();
    setOpenRibbonGroup(-1);
  }
  if (inCanvas) {
    if (!passesPaneCheck(p)) return;
    boundsOverlay.on = false;
    // Blocks both the gumball and the canvas press, so a previewed source can't be changed from
    // here.
    if (tabState.previewedXrefSource != 0) {
      statusText =
          "Linked source preview is read-only · right-drag / middle-drag / wheel "
          "navigation remains available";
      invalidate();
      return;
    }
    // The gumball is tried before the canvas press, otherwise a press on one of its handles would
    // go to the drawing beneath.
    if (beginGumballDrag(p.x, p.y)) return;
    pressCanvas(p, modifiers);
    return;
  }
  handleChromeClick(p.x, p.y);
}

// Runs a button's command by entering it at the command line, so it takes the same path as typed
// input. It refuses while a command or text entry is active, because the name would then be taken
// as input to that.
void AppWindow::pressCommandButton(const std::string& command) {
  if (!runtime.activeCommandName().empty() || runtime.textEntryState() != 0) {
    statusText = "Finish or cancel the current command before choosing another command";
    invalidate();
    focusCommandLine();
    return;
  }
  // The button's command and the name the runtime knows may differ; without a runtime name the
  // command line is left untouched.
  const std::optional<std::string> name = CommandIndex::runtimeName(command);
  if (!name) {
    statusText = "This command is unavailable";
    invalidate();
    return;
  }
  // Keeps the button's own command, while the line below receives the runtime name.
  commandLineState.ribbonPrefill = command;
  host.setCommandLineText(*name);
  focusCommandLine();
  // The command line's own Space submits the line, as if the user had typed it.
  msg::WindowMessage space{msg::kWmKeyDown, msg::kVkSpace};
  handleCommandLineMessage(space);
  // A typed key arrives as a key-down followed by a character; the same message is reused for the
  // second half with its id and value changed.
  space.id = msg::kWmChar;
  space.wParam = ' ';
  handleCommandLineMessage(space);
}

// Returns true if the press was used by the flap. The close and toggle boxes count only while the
// flap is expanded and has rows; the grip works whenever the flap is visible.
bool AppWindow::pressCommandFlap(DipPoint p) {
  if (!commandLineState.listOverlay.visible) return false;
  const CommandBrowserLayout flap =
      layoutCommandFlap(layout.sidePanel, commandLineState.listOverlay.height, 1.0f);
  if (!commandLineState.listOverlay.rows.empty() && flap.expanded) {
    if (containsInclusive(flap.closeBox, p.x, p.y)) {
      commandLineState.listOverlay.height = 0.0f;
      commandLineState.listOverlay.rows.clear();
      invalidate();
      return true;
    }
    if (flap.wideEnoughForToggle && containsInclusive(flap.toggleBox, p.x, p.y)) {
      commandLineState.listOverlay.compactRows = !commandLineState.listOverlay.compactRows;
      // The scroll offset was measured with the other row style and would point at a different
      // place in the list.
      commandLineState.listOverlay.scroll = 0.0f;
      invalidate();
      return true;
    }
  }
  if (!containsInclusive(flap.dragGrip, p.x, p.y)) return false;
  commandLineState.listOverlay.dragging = true;
  // The start position is recorded for the drag, which ends in onLeftButtonUp when the dragging
  // flag is found set.
  commandLineState.listOverlay.dragStartY = p.y;
  host.captureMouse();
  statusText = "Command flap: drag downward";
  invalidate();
  return true;
}

// Ends whichever interaction the press began, found by the flag it left. Zero means the release
// was used here; an empty result means no interaction was running and the message passes on.
std::optional<std::int64_t> AppWindow::onLeftButtonUp(msg::PixelPoint pixel) {
  const DipPoint p = dipsOf(*this, pixel);
  if (solarTabState.solarDragMode != kSolarDragNone) {
    endSolarPanelDrag();
    return 0;
  }
  if (splitView.dividerDragging) {
    splitView.dividerDragging = false;
    // The capture may already be gone by now, so it is given back only if this window still holds
    // it.
    if (host.hasMouseCapture()) host.releaseMouse();
    statusText = "MVIEW divider adjusted";
    invalidate();
    return 0;
  }
  if (commandLineState.listOverlay.dragging) {
    commandLineState.listOverlay.dragging = false;
    if (host.hasMouseCapture()) host.releaseMouse();
    // The height must be above the limit: a flap left at exactly 36 is reported as compact.
    statusText = commandLineState.listOverlay.height > kFlapExpandedHeight ? "Command flap expanded"
                                                                           : "Whitepaper compact";
    invalidate();
    return 0;
  }
  if (rulers.guideDrag.protractor.active != 0) {
    endRulerGuideDrag(p.x, p.y, false);
    return 0;
  }
  if (pointerInput.ribbonPressed) {
    const RibbonItem* item = layout.quickItemAt(p.x, p.y);
    if (!item) item = layout.flyoutItemAt(p.x, p.y);
    const std::string released = item ? item->command : std::string();
    // The pressed command is moved out and the press state cleared before the action runs, so an
    // action that handles further input doesn't find a button still held.
    const std::string pressed = std::exchange(pointerInput.pressedCommand, {});
    pointerInput.ribbonPressed = false;
    if (host.hasMouseCapture()) host.releaseMouse();
    invalidate();
    // Releasing over another button or tile, or off the ribbon, cancels the press.
    if (!pressed.empty() && pressed == released) runRibbonAction(pressed);
    return 0;
  }
  if (pointerInput.boxSelection.active) {
    finishBoxSelection(p.x, p.y);
    return 0;
  }
  if (editState.gumballDragActive) {
    endGumballDrag(false);
    return 0;
  }
  return std::nullopt;
}

std::optional<std::int64_t> AppWindow::onLeftButtonDoubleClick(msg::PixelPoint pixel) {
  const DipPoint p = dipsOf(*this, pixel);
  if (!containsInclusive(layout.canvas, p.x, p.y)) return std::nullopt;
  // A double-click that lands in another pane only activates it, and counts as handled.
  if (!passesPaneCheck(p)) return 0;
  // A block opens for editing; else a text is edited in place; else the message passes.
  if (editBlockAt(p) || startInlineTextEdit(p.x, p.y)) return 0;
  return std::nullopt;
}

// True once a block instance was hit, whatever the edit command then replies; false for empty
// space or any other object, so the caller can try text editing.
bool AppWindow::editBlockAt(DipPoint p) {
  const std::optional<PickHit> hit =
      pickNearest(document, screenToWorld(p.x, p.y), canvasPickTolerance(), false);
  if (!hit || !hit->isInstance()) return false;
  // The command below gets no argument, so the block is handed over through the selection:
  // everything else is deselected first, then only the hit instance is selected.
  document.clearSelection();
  document.setInstanceSelection({hit->instanceId});
  chromeState.panelPage = kPanelPageBlock;
  const BlockInstance* instance = document.blocks.findInstance(hit->instanceId);
  // If the instance or its definition can't be found, the block counts as an ordinary one and goes
  // to BLOCKEDIT.
  const BlockDefinition* definition =
      instance ? document.blocks.findDefinition(instance->definitionId) : nullptr;
  const bool external = definition && definition->externalReference != 0;
  applyCommandReply(runtime.execute(external ? "XREFEDIT" : "BLOCKEDIT"));
  return true;
}

// The grid-snap slot is tested first, so a press there toggles its popover; anywhere else an open
// popover is closed and the press ends with that. Only then can a pan begin.
void AppWindow::onRightButtonDown(msg::PixelPoint pixel) {
  const DipPoint p = dipsOf(*this, pixel);
  if (layout.statusSlotAt(p.x, p.y) == kSlotGridSnap) {
    toggleGridSnapPopover();
    return;
  }
  if (chromeState.gridSnapPopoverOpen) {
    chromeState.gridSnapPopoverOpen = false;
    invalidate();
    return;
  }
  // Another interaction in progress would lose its mouse capture or its release to the pan, so the
  // press is dropped.
  const bool busy = pointerInput.middleButtonPan || pointerInput.boxSelection.active ||
                    splitView.dividerDragging || pointerInput.ribbonPressed ||
                    pointerInput.rightButtonPan.isActive() || versionProject.versionStore.shown;
  if (busy || !containsInclusive(layout.canvas, p.x, p.y) || !passesPaneCheck(p)) return;
  // The gesture is tracked in pixels and converted to DIPs once, when onRightButtonUp applies it.
  pointerInput.rightButtonPan.begin(pixel.x, pixel.y);
  host.captureMouse();
  host.setCursor(msg::PointerShape::kMove);
}

void AppWindow::onRightButtonUp(msg::PixelPoint pixel) {
  if (!pointerInput.rightButtonPan.isActive()) return;
  const PanGestureEnd end = pointerInput.rightButtonPan.end(pixel.x, pixel.y);
  if (end.hasMovement) {
    // Only the distance is converted, and the view moves by whatever movement the gesture still
    // reports at its end.
    const DipPoint d = pixelsToDips(static_cast<float>(end.dx), static_cast<float>(end.dy));
    panView(d.x, d.y);
    // The drafting aids, snap marker and hover highlight were worked out for the view before the
    // pan and would sit in the wrong place.
    draftingAids.invalidate();
    clearSnapMarker();
    hoverHighlight = false;
  }
  // Released before the command below runs, so that the command doesn't start with the mouse still
  // captured by the finished pan.
  if (host.hasMouseCapture()) host.releaseMouse();
  // A still click confirms like Enter on an empty line: the last command runs again.
  if (end.wasClick && !isInlineTextEditActive() && host.commandLineText().empty() &&
      runtime.textEntryState() != 2) {
    applyCommandReply(runtime.execute(""));
    return;
  }
  invalidate();
}

void AppWindow::onMiddleButtonDown(msg::PixelPoint pixel) {
  if (pointerInput.rightButtonPan.isActive()) return;
  const DipPoint p = dipsOf(*this, pixel);
  if (!containsInclusive(layout.canvas, p.x, p.y) || !passesPaneCheck(p)) return;
  boundsOverlay.on = false;
  // Edge auto-pan also moves the view and would work against the user's drag.
  stopEdgeAutoPan();
  pointerInput.middleButtonPan = true;
  pointerInput.middlePanLast = pixel;
  host.captureMouse();
}

// Does nothing when no middle-button pan is running, so it can be called without checking first.
void AppWindow::endMiddleButtonPan() {
  if (!pointerInput.middleButtonPan) return;
  pointerInput.middleButtonPan = false;
  if (host.hasMouseCapture()) host.releaseMouse();
}

// Frames the selection, or the whole drawing when there is no selection to frame. With Shift held,
// or during a box selection, the double-click is ignored.
void AppWindow::onMiddleButtonDoubleClick(msg::PixelPoint pixel, std::uint32_t modifiers) {
  const DipPoint p = dipsOf(*this, pixel);
  if (!containsInclusive(layout.canvas, p.x, p.y) || (modifiers & msg::kModifierShift) ||
      pointerInput.boxSelection.active || !passesPaneCheck(p))
    return;
  // The first press of the pair may have begun a pan; left running, it would go on moving the
  // newly framed view.
  endMiddleButtonPan();
  const std::optional<Aabb2> bounds = kv::selectionBounds(document);
  // Both conditions must hold: with nothing selected, or when the bounds can't be framed, control
  // falls through to zoomExtents.
  if (bounds && frameBounds(*bounds, kZoomSelectionFill)) {
    hoverHighlight = false;
    statusText = "Zoom selection";
    invalidate();
    return;
  }
  zoomExtents();
}

}  // namespace kv::ui
