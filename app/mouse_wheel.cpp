// The mouse wheel on the main window: it scrolls the open ribbon flyout and the command flap,
// and over the canvas zooms about the cursor.
#include <algorithm>

#include "app/app_window.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/zoom_steps.h"

namespace kv::ui {

namespace msg = platform::ui;

namespace {

// Rows of the command flap one wheel notch scrolls.
constexpr float kFlapWheelRows = 3.0f;
// The command flap takes the wheel once dragged open further than this.
constexpr float kFlapScrollableHeight = 36.0f;

}  // namespace

void AppWindow::onMouseWheel(msg::PixelPoint pixel, std::int32_t delta) {
  const DipPoint p = pixelsToDips(static_cast<float>(pixel.x), static_cast<float>(pixel.y));
  if (scrollRibbonFlyout(p, delta)) return;
  if (listOverlay.visible && listOverlay.height > kFlapScrollableHeight) {
    const CommandBrowserLayout flap = layoutCommandFlap(layout.sidePanel, listOverlay.height, 1.0f);
    if (containsInclusive(flap.panel, p.x, p.y)) {
      listOverlay.scroll = delta <= 0 ? listOverlay.scroll + kFlapWheelRows
                                      : std::max(0.0f, listOverlay.scroll - kFlapWheelRows);
      invalidate();
      return;
    }
  }
  zoomAboutCursor(p, delta);
}

bool AppWindow::scrollRibbonFlyout(DipPoint p, std::int32_t delta) {
  if (layout.openGroup < 0 || !layout.isInsideOpenFlyout(p.x, p.y)) return false;
  const RibbonFlyoutLayout& flyout = layout.flyout;
  if (!(flyout.scrollRange > 0.0)) return false;
  const double notches = static_cast<double>(delta) / msg::kWheelNotch;
  layout.flyoutScroll =
      std::clamp(layout.flyoutScroll - notches * flyout.rowStep, 0.0, flyout.scrollRange);
  ribbonHoverLabel.clear();
  pressedCommand.clear();
  // The tiles moved under a pressed one; its press ends without running anything.
  if (ribbonPressed && host.hasMouseCapture()) host.releaseMouse();
  ribbonPressed = false;
  updateLayout();
  invalidate();
  return true;
}

void AppWindow::zoomAboutCursor(DipPoint p, std::int32_t delta) {
  if (delta == 0 || !containsInclusive(layout.canvas, p.x, p.y) || !passesPaneCheck(p)) return;
  const Vec2 before = screenToWorld(p.x, p.y);
  const double scale = zoomScaleBySteps(viewScale, static_cast<double>(delta) / msg::kWheelNotch,
                                        kMinViewScale, kMaxViewScale);
  if (scale == viewScale) return;
  viewScale = scale;
  // The drawing point under the cursor stays where it is.
  const Vec2 after = screenToWorld(p.x, p.y);
  viewCentre.x += before.x - after.x;
  viewCentre.y += before.y - after.y;
  boundsOverlay.on = false;
  draftingAids.invalidate();
  dropHover();
  invalidate();
}

}  // namespace kv::ui
