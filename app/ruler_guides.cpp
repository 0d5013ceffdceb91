// Construction guides pulled out of the canvas rulers: a press on a ruler band starts the drag,
// the polar protractor turns the guide while it follows the cursor, and the release places it on
// the canvas. A press released where it started is a click that switches the ruler unit.
#include <cmath>

#include "app/app_window.h"
#include "commands/selection/snap/grid_snapping.h"

namespace kv::ui {
namespace {

// A release at most this far from its press (squared, layout units) is a click on the ruler.
constexpr double kRulerClickSlopSquared = 16.0;

bool isInsideBand(const platform::CanvasRect& band, float x, float y) {
  return !band.isEmpty() && containsInclusive(band, x, y);
}

}  // namespace

bool AppWindow::beginRulerGuideDrag(float x, float y) {
  if (!rulers.isVisible()) return false;
  RulerGuideDrag drag;
  Vec2 base;
  if (isInsideBand(layout.rulerTop, x, y)) {
    base = screenToWorld(x, layout.canvas.top);
    drag.rulerDirection = {1.0, 0.0};
    drag.fromRightRuler = 0;
  } else if (isInsideBand(layout.rulerRight, x, y)) {
    base = screenToWorld(layout.canvas.right, y);
    drag.rulerDirection = {0.0, 1.0};
    drag.fromRightRuler = 1;
  } else {
    return false;
  }
  if (!isFinite(base)) return false;
  // The guide rests across its ruler: vertical from the top ruler, horizontal from the right.
  const Vec2 rest{-drag.rulerDirection.y, drag.rulerDirection.x};
  PolarProtractor& protractor = drag.protractor;
  protractor.vertex = base;
  protractor.fixedLeg = rest;
  protractor.cursor = base;
  protractor.measuredDirection = rest;
  protractor.active = 1;
  drag.pressX = x;
  drag.pressY = y;
  rulers.guideDrag = drag;
  const bool polar = document.drafting.polar != 0;
  rulers.guideDrag.protractor.drag(base, polar, document.drafting.polarIncrement);
  host.captureMouse();
  statusText = polar ? "RULER guide drag / POLAR protractor" : "RULER guide drag";
  invalidate();
  return true;
}

void AppWindow::updateRulerGuideDrag(float x, float y) {
  PolarProtractor& protractor = rulers.guideDrag.protractor;
  if (protractor.active == 0) return;
  Vec2 point = screenToWorld(x, y);
  const bool polar = document.drafting.polar != 0;
  if (!polar) {
    if (const auto node = snapToDrawingGrid(document, point, protractor.vertex))
      point = node->point;
  }
  protractor.drag(point, polar, document.drafting.polarIncrement);
  cursorDrawingPoint = point;
  invalidate();
}

void AppWindow::endRulerGuideDrag(float x, float y, bool cancel) {
  RulerGuideDrag& drag = rulers.guideDrag;
  if (drag.protractor.active == 0) return;
  const double dx = x - drag.pressX;
  const double dy = y - drag.pressY;
  const bool onRuler = isInsideBand(layout.rulerTop, x, y) || isInsideBand(layout.rulerRight, x, y);
  if (!cancel && dx * dx + dy * dy <= kRulerClickSlopSquared && onRuler) {
    drag.protractor.active = 0;
    switchRulerUnit();
  } else {
    updateRulerGuideDrag(x, y);
    const PolarProtractor& protractor = drag.protractor;
    if (cancel || !containsInclusive(layout.canvas, x, y)) {
      statusText = "Guide drag cancelled";
    } else if (isFinite(protractor.cursor) && isFinite(protractor.measuredDirection) &&
               lengthSquared(protractor.measuredDirection) >= 0.5) {
      rulers.guideList.push_back({rulers.nextGuideId++, protractor.cursor,
                                  normalized(protractor.measuredDirection), drag.fromRightRuler,
                                  protractor.measuredAngle});
      statusText = "Guide placed (" + std::to_string(rulers.guideList.size()) + ")";
    }
    drag.protractor.active = 0;
  }
  if (host.hasMouseCapture()) host.releaseMouse();
  invalidate();
}

void AppWindow::switchRulerUnit() {
  rulers.unit = nextRulerUnit(rulers.unit);
  renderer.rulerUnit = static_cast<std::uint8_t>(rulers.unit);
  saveUiSettings();
  statusText = rulers.unit == kRulerUnitInches ? "Ruler: IN (display only; drawing unchanged)"
                                               : "Ruler: MM (display only; drawing unchanged)";
}

}  // namespace kv::ui
