// The canvas split into two panes (MVIEW): activating the pane under a click and switching the
// split on and off. Each pane keeps its own view; the window shows the active one's.
#include "app/app_window.h"

namespace kv::ui {

bool AppWindow::activatePaneAt(float x, float y) {
  const int pane = paneAt(x, y);
  if (pane < 0) return false;
  if (pane == splitView.activePane) return true;
  const PaneView view = splitView.switchPane(pane, viewCentre, viewScale);
  viewCentre = view.centre;
  viewScale = view.scale;
  // The cursor was resolved and the bounds framed in the other pane's view.
  dropCursorResolution();
  boundsOverlay.on = false;
  statusText = splitView.activePane == 0 ? "MVIEW active pane A" : "MVIEW active pane B";
  invalidate();
  return true;
}

void AppWindow::setSplitView(std::uint8_t mode) {
  const PaneView view = splitView.setMode(mode, viewCentre, viewScale);
  viewCentre = view.centre;
  viewScale = view.scale;
  dropCursorResolution();
  boundsOverlay.on = false;
  if (mode == SplitViewState::kOff) {
    statusText = "Split View OFF";
  } else if (mode == SplitViewState::kVertical) {
    statusText = "Split View ON · Vertical";
  } else {
    statusText = "Split View ON · Horizontal";
  }
  invalidate();
}

}  // namespace kv::ui
