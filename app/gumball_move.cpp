// The gumball: a move handle at the centre of the selection whose drag moves the selection live
// in whole steps of the configured millimetres, along the drawing's user axes U and V or freely.
#include <charconv>
#include <cmath>
#include <string>

#include "app/app_window.h"
#include "commands/selection/selection_bounds.h"
#include "core/geometry/segment_distance.h"

namespace kv::ui {
namespace {

// Press targets around the gumball, in layout units.
constexpr float kCentreHalfSize = 9.0f;
constexpr float kHandleStart = 11.0f;
constexpr float kHandleEnd = 56.0f;
constexpr double kHandleReach = 7.0;
// Offsets whose squared length stays below this are no movement.
constexpr double kNoMovement = 1e-18;

// Halves go away from zero, so a drag of 2.5 steps moves 3.
double wholeSteps(double distance, double step) {
  return step * std::round(distance / step);
}

// "%.0f" of a whole number of millimetres.
std::string millimetres(double value) {
  char digits[400];
  const auto [end, failure] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 0);
  return failure == std::errc{} ? std::string(digits, end) : std::string();
}

Vec2f along(DipPoint centre, Vec2 direction, float length) {
  return {centre.x + static_cast<float>(direction.x) * length,
          centre.y + static_cast<float>(direction.y) * length};
}

}  // namespace

std::optional<GumballFrame> AppWindow::gumballFrame() const {
  if (!editState.gumballEnabled || !runtime.activeCommandName().empty()) return std::nullopt;
  // The bounds fill the store's and the renderer's caches; the selection itself is not changed.
  const std::optional<Aabb2> bounds = kv::selectionBounds(const_cast<Document&>(document));
  if (!bounds) return std::nullopt;
  const double angle = document.gridAngle;
  GumballFrame frame;
  frame.centre =
      worldToScreen({(bounds->minX + bounds->maxX) * 0.5, (bounds->minY + bounds->maxY) * 0.5});
  // Window y grows downwards.
  frame.u = {std::cos(angle), -std::sin(angle)};
  frame.v = {-std::sin(angle), -std::cos(angle)};
  return frame;
}

bool AppWindow::beginGumballDrag(float x, float y) {
  const std::optional<GumballFrame> frame = gumballFrame();
  if (!frame) return false;
  const Vec2f press{x, y};
  int mode = 0;
  if (std::abs(x - frame->centre.x) <= kCentreHalfSize &&
      std::abs(y - frame->centre.y) <= kCentreHalfSize) {
    mode = 3;
  } else if (pointSegmentDistanceF(press, along(frame->centre, frame->u, kHandleStart),
                                   along(frame->centre, frame->u, kHandleEnd)) <= kHandleReach) {
    mode = 1;
  } else if (pointSegmentDistanceF(press, along(frame->centre, frame->v, kHandleStart),
                                   along(frame->centre, frame->v, kHandleEnd)) <= kHandleReach) {
    mode = 2;
  } else {
    return false;
  }
  if (!document.selectedSemantic.empty()) {
    std::string reason;
    if (!document.promoteSelectedDwgRoots(&reason, false)) {
      statusText = "GUMBALL: imported DWG promotion failed: " + reason;
      invalidate();
      return true;
    }
    renderer.invalidateScene();
    draftingAids.invalidate();
  }
  if (canMoveSelection()) {
    editState.gumballMode = mode;
    editState.gumballDragActive = true;
    editState.gumballStart = screenToWorld(x, y);
    editState.gumballApplied = {0.0, 0.0};
    host.captureMouse();
    statusText = "Gumball drag | integer step " + std::to_string(editState.gumballStepMm) + " mm";
  } else {
    statusText = "Gumball blocked: selection contains locked/off/frozen layer objects";
  }
  invalidate();
  return true;
}

void AppWindow::updateGumballDrag(float x, float y) {
  if (!editState.gumballDragActive || editState.gumballMode == 0) return;
  const Vec2 d = screenToWorld(x, y) - editState.gumballStart;
  const double angle = document.gridAngle;
  const Vec2 u{std::cos(angle), std::sin(angle)};
  const Vec2 v{-std::sin(angle), std::cos(angle)};
  const double du = editState.gumballMode == 2 ? 0.0 : dot(d, u);
  const double dv = editState.gumballMode == 1 ? 0.0 : dot(d, v);
  const double step =
      editState.gumballStepMm < 2 ? 1.0 : static_cast<double>(editState.gumballStepMm);
  const double stepsU = wholeSteps(du, step);
  const double stepsV = wholeSteps(dv, step);
  const Vec2 target = u * stepsU + v * stepsV;
  const Vec2 delta = target - editState.gumballApplied;
  if (lengthSquared(delta) <= kNoMovement) return;
  // Components of a block edited in place move in its definition's own coordinates.
  document.transformSelection(document.selectedEntities, document.selectedInstances,
                              Matrix3::translation(delta));
  editState.gumballApplied = target;
  hoverHighlight = false;
  statusText = "Gumball move: U " + millimetres(stepsU) + " mm | V " + millimetres(stepsV) +
               " mm | step " + std::to_string(editState.gumballStepMm);
  renderer.invalidateScene();
  invalidate();
}

void AppWindow::endGumballDrag(bool cancel) {
  if (!editState.gumballDragActive) return;
  stopEdgeAutoPan();
  const bool moved = lengthSquared(editState.gumballApplied) > kNoMovement;
  if (cancel) {
    if (moved) {
      document.transformSelection(document.selectedEntities, document.selectedInstances,
                                  Matrix3::translation(editState.gumballApplied * -1.0));
      statusText = "Gumball move cancelled";
    }
  } else {
    statusText = "Gumball move committed";
    if (moved) journalCommand("GUMBALL MOVE");
  }
  editState.gumballDragActive = false;
  editState.gumballMode = 0;
  editState.gumballApplied = {0.0, 0.0};
  if (host.hasMouseCapture()) host.releaseMouse();
  hoverHighlight = false;
  renderer.invalidateScene();
  invalidate();
}

void AppWindow::cancelGumballOrSelectMode() {
  xrefWork.pendingXattachPath.clear();
  if (editState.gumballDragActive) {
    endGumballDrag(true);
    return;
  }
  cancelToSelectMode();
}

}  // namespace kv::ui
