/*
 * Keeps a saved view for each pane; the caller passes in the view on screen and shows the one
 * returned. The view is stored before the active pane changes, or it would land in the wrong pane.
 */
#include "app/shell/split_view_state.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

void SplitViewState::storeActiveView(Vec2 centre, double scale) {
  PaneView& view = panes[activePane];
  view.centre = centre;
  if (scale > 0.0) view.scale = scale;
}

PaneView SplitViewState::switchPane(int pane, Vec2 currentCentre, double currentScale) {
  storeActiveView(currentCentre, currentScale);
  activePane = isOn() ? std::clamp(pane, 0, 1) : 0;
  return panes[activePane];
}

PaneView SplitViewState::setMode(int newMode, Vec2 currentCentre, double currentScale) {
  storeActiveView(currentCentre, currentScale);
  if (newMode == kOff) {
    if (activePane == 1) panes[0] = panes[1];
  } else {
    // Going from vertical to horizontal leaves both saved views alone.
    if (!isOn()) panes[1] = panes[0];
    lastMode = newMode;
  }
  mode = newMode;
  if (mode == kOff) activePane = 0;
  return panes[activePane];
}

void SplitViewState::setRatio(double value) {
  // A NaN ratio would place the divider nowhere; it keeps the even split.
  ratio = std::isnan(value) ? 0.5 : std::clamp(value, 0.2, 0.8);
}

}  // namespace kv::ui
