// Zoom to extents in the active pane, and the visible drawing placed on the configured paper.
#include "app/app_window.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"

namespace kv::ui {

void AppWindow::zoomExtents() {
  if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefsDefault(document)) {
    const platform::CanvasRect pane = activePaneRect();
    const ViewFit fit = fitViewToBounds(*bounds, pane.width(), pane.height(), kZoomExtentsFitFill);
    if (fit.valid) {
      viewCentre = fit.centre;
      viewScale = fit.scale;
      boundsOverlay = {*bounds, true};
      dropCursorResolution();
      statusText = "Zoom extents + drawing bounds";
      invalidate();
      return;
    }
  }
  boundsOverlay.on = false;
  statusText = "No visible objects to fit";
  invalidate();
}

PrintPlacement AppWindow::drawingPlotPlacement() const {
  const Aabb2 bounds = visibleBoundsWithXrefs(document, false, false).value_or(Aabb2::empty());
  return computePrintPlacement(bounds, plotSetup);
}

}  // namespace kv::ui
