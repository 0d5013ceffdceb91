// Zoom to extents in the active pane, and the visible drawing placed on the configured paper.
#include "app/app_window.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {

// The view is written after the fit proves valid, so a false return leaves centre and scale
// unchanged.
bool AppWindow::fitActivePane(const Aabb2& bounds, double fill) {
  const platform::CanvasRect pane = activePaneRect();
  const ViewFit fit = fitViewToBounds(bounds, pane.width(), pane.height(), fill);
  if (!fit.valid) return false;
  viewCentre = fit.centre;
  viewScale = fit.scale;
  // The snap marker and cursor point were resolved under the old view.
  dropCursorResolution();
  return true;
}

bool AppWindow::frameBounds(const Aabb2& bounds, double fill) {
  if (!fitActivePane(bounds, fill)) return false;
  boundsOverlay = {bounds, true};
  return true;
}

void AppWindow::zoomExtents() {
  const std::optional<Aabb2> bounds = visibleBoundsWithXrefsDefault(document);
  // Missing bounds and a failed fit both fall through to the message below, where the overlay from
  // an earlier zoom is switched off.
  if (bounds && frameBounds(*bounds, kZoomExtentsFitFill)) {
    statusText = "Zoom extents + drawing bounds";
    invalidate();
    return;
  }
  boundsOverlay.on = false;
  statusText = "No visible objects to fit";
  invalidate();
}

PrintPlacement AppWindow::drawingPlotPlacement() const {
  // With nothing visible, the placement is computed from an empty box.
  const Aabb2 bounds = visibleBoundsWithXrefs(document, false, false).value_or(Aabb2::empty());
  return computePrintPlacement(bounds, printState.plotSetup);
}

}  // namespace kv::ui
