// The view pans by itself while a drag holds the pointer beyond the active pane: every tick it
// moves by a share of how far the pointer is out, so the box can reach what lies off screen.
#include <algorithm>
#include <cmath>

#include "app/app_window.h"

namespace kv::ui {
namespace {

constexpr std::uint32_t kEdgeAutoPanPeriodMs = 16;
// Beyond this (layout units) the pointer pans no faster.
constexpr double kMaxOvershoot = 120.0;
// Share of the overshoot the view moves per tick: at most 21.6 units.
constexpr double kPanShare = 0.18;
// An overshoot smaller than this does not pan.
constexpr double kMinOvershoot = 0.01;

double overshoot(double position, double low, double high) {
  double out = 0.0;
  if (position < low) {
    out = position - low;
  } else if (position > high) {
    out = position - high;
  }
  return std::clamp(out, -kMaxOvershoot, kMaxOvershoot);
}

struct Overshoot {
  double x = 0.0;
  double y = 0.0;
  bool pans() const { return std::abs(x) >= kMinOvershoot || std::abs(y) >= kMinOvershoot; }
};

Overshoot overshootOf(const platform::CanvasRect& pane, DipPoint pointer) {
  return {overshoot(pointer.x, pane.left, pane.right), overshoot(pointer.y, pane.top, pane.bottom)};
}

}  // namespace

void AppWindow::updateEdgeAutoPan(float x, float y) {
  pointerInput.edgeAutoPan.lastPointer = {x, y};
  if (!(pointerInput.boxSelection.active || editState.gumballDragActive) ||
      !overshootOf(activePaneRect(), pointerInput.edgeAutoPan.lastPointer).pans()) {
    stopEdgeAutoPan();
    return;
  }
  if (pointerInput.edgeAutoPan.running) return;
  pointerInput.edgeAutoPan.running = true;
  host.setTimer(kTimerEdgeAutoPan, kEdgeAutoPanPeriodMs);
}

void AppWindow::stopEdgeAutoPan() {
  if (!pointerInput.edgeAutoPan.running) return;
  pointerInput.edgeAutoPan.running = false;
  host.killTimer(kTimerEdgeAutoPan);
}

void AppWindow::onEdgeAutoPanTimer() {
  if (!pointerInput.edgeAutoPan.running) return;
  const Overshoot out = overshootOf(activePaneRect(), pointerInput.edgeAutoPan.lastPointer);
  if (!(pointerInput.boxSelection.active || editState.gumballDragActive) || !out.pans()) {
    stopEdgeAutoPan();
    return;
  }
  // Window y grows downwards, drawing y upwards.
  const double scale = std::max(std::abs(viewScale), kMinViewScale);
  viewCentre.x += kPanShare * out.x / scale;
  viewCentre.y -= kPanShare * out.y / scale;
  dropCursorResolution();
  // The pointer rests while the drawing moves under it.
  cursorDrawingPoint =
      screenToWorld(pointerInput.edgeAutoPan.lastPointer.x, pointerInput.edgeAutoPan.lastPointer.y);
  if (editState.gumballDragActive)
    updateGumballDrag(pointerInput.edgeAutoPan.lastPointer.x,
                      pointerInput.edgeAutoPan.lastPointer.y);
  invalidate();
}

}  // namespace kv::ui
