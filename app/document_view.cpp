// Making a tab's stored view the window's: the pointer interactions of the drawing left behind
// end, the view and both split panes take the stored scale and centre, and the command, the
// drafting aids and the scene caches start over on the drawing now shown.
#include "app/app_window.h"

namespace kv::ui {

void AppWindow::activateDocumentView(const TabView& view) {
  // Nothing the pointer began on the previous drawing carries over to this one.
  pointerInput.ribbonHoverLabel.clear();
  pointerInput.hoveredCommand.clear();
  dropHover();
  pointerInput.ribbonPressed = false;
  pointerInput.pressedCommand.clear();
  pointerInput.rightButtonPan.cancel();
  pointerInput.middleButtonPan = false;
  splitView.dividerDragging = false;
  commandLineState.listOverlay.dragging = false;
  dropBoxSelection();
  if (host.hasMouseCapture()) host.releaseMouse();
  updateLayout();

  // A stored scale that is not above 0 would divide every window point by nothing.
  viewScale = view.scale > 0.0 ? view.scale : 1.0;
  viewCentre = {view.offsetX, view.offsetY};
  chromeState.gridVisible = view.flags != 0;
  for (PaneView& pane : splitView.panes)
    pane = {viewCentre, viewScale};
  splitView.mode = SplitViewState::kOff;
  splitView.ratio = 0.5;
  splitView.activePane = 0;

  tabState.previewedXrefSource = 0;
  // Results that waited for this drawing are applied first; a restore follows if still needed.
  finishBackgroundXrefWork();
  scheduleXrefDependencyRestore();
  // Also rebinds the drafting aids to the drawing and resets the scene caches.
  cancelActiveCommand();
}

}  // namespace kv::ui
