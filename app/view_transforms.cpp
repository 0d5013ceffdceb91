// The window's view geometry: the pane rectangles and the split divider, which pane a point
// falls in, window points to drawing coordinates and back, and the cursor resolved through the
// drafting aids.
#include <algorithm>

#include "app/app_window.h"

namespace kv::ui {
namespace {

// Half the gap the divider leaves between the two panes.
constexpr float kPaneGapHalf = 1.5f;
// Half the width of the band in which the divider can be grabbed.
constexpr float kDividerGrabHalf = 5.0f;

// The two sides of a rectangle the divider runs between (left and right for panes side by
// side, top and bottom for stacked ones) and where the divider stands between them.
struct SplitAxis {
  float& start;
  float& end;
  float divider;
};

SplitAxis splitAxisOf(platform::CanvasRect& rect, const SplitViewState& split) {
  const bool sideBySide = split.mode == SplitViewState::kVertical;
  float& start = sideBySide ? rect.left : rect.top;
  float& end = sideBySide ? rect.right : rect.bottom;
  return {start, end, static_cast<float>(start + (end - start) * split.ratio)};
}

}  // namespace

platform::CanvasRect AppWindow::paneRect(int pane) const {
  platform::CanvasRect rect = layout.canvas;
  if (!splitView.isOn()) return rect;
  const SplitAxis axis = splitAxisOf(rect, splitView);
  if (pane != 0) {
    axis.start = axis.divider + kPaneGapHalf;
  } else {
    axis.end = axis.divider - kPaneGapHalf;
  }
  return rect;
}

platform::CanvasRect AppWindow::activePaneRect() const {
  return paneRect(splitView.activePane);
}

platform::CanvasRect AppWindow::splitterRect() const {
  if (!splitView.isOn()) return {};
  platform::CanvasRect band = layout.canvas;
  const SplitAxis axis = splitAxisOf(band, splitView);
  axis.start = axis.divider - kDividerGrabHalf;
  axis.end = axis.divider + kDividerGrabHalf;
  return band;
}

int AppWindow::paneAt(float x, float y) const {
  if (!containsInclusive(layout.canvas, x, y)) return -1;
  if (!splitView.isOn()) return 0;
  if (containsInclusive(splitterRect(), x, y)) return -1;
  if (containsInclusive(paneRect(0), x, y)) return 0;
  if (containsInclusive(paneRect(1), x, y)) return 1;
  return -1;
}

Vec2 AppWindow::screenToWorld(float x, float y) const {
  const platform::CanvasRect pane = activePaneRect();
  const double midX = (static_cast<double>(pane.left) + pane.right) / 2.0;
  const double midY = (static_cast<double>(pane.top) + pane.bottom) / 2.0;
  return {(x - midX) / viewScale + viewCentre.x, (midY - y) / viewScale + viewCentre.y};
}

DipPoint AppWindow::worldToScreen(Vec2 point) const {
  const platform::CanvasRect pane = activePaneRect();
  const double midX = (static_cast<double>(pane.left) + pane.right) / 2.0;
  const double midY = (static_cast<double>(pane.top) + pane.bottom) / 2.0;
  return {static_cast<float>((point.x - viewCentre.x) * viewScale + midX),
          static_cast<float>(midY - (point.y - viewCentre.y) * viewScale)};
}

ResolvedPoint AppWindow::resolveCursorPoint(float x, float y) {
  const platform::CanvasRect pane = activePaneRect();
  const Vec2 topLeft = screenToWorld(pane.left, pane.top);
  const Vec2 bottomRight = screenToWorld(pane.right, pane.bottom);
  const Aabb2 visible{std::min(topLeft.x, bottomRight.x), std::min(topLeft.y, bottomRight.y),
                      std::max(topLeft.x, bottomRight.x), std::max(topLeft.y, bottomRight.y)};
  const SnapViewFrame frame{viewScale, pane.width(), pane.height(), visible};
  const ResolvedPoint resolved =
      draftingAids.resolvePoint(screenToWorld(x, y), runtime.previewBasePoint(), frame);
  snapMarker = resolved;
  snapMarkerCursor = DipPoint{x, y};
  cursorDrawingPoint = resolved.point;
  cursorDrawingPointKnown = true;
  return resolved;
}

void AppWindow::dropCursorResolution() {
  clearSnapMarker();
  draftingAids.invalidate();
}

}  // namespace kv::ui
