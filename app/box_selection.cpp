// Box selection on the canvas: a left-button drag selects what lies inside the box (dragged
// rightwards) or what it touches (dragged leftwards), replacing, adding to or removing from the
// selection; a drag too short to be a box is a click that picks one object.
#include <algorithm>
#include <string>

#include "app/app_window.h"
#include "commands/selection/area_selection.h"
#include "commands/selection/pick.h"
#include "platform/ui/window_message.h"

namespace kv::ui {
namespace {

// A drag shorter than this (pixels) is a click.
constexpr double kClickDragPixels = 4.0;

SelectionApplyMode applyModeOf(std::uint32_t modifiers) {
  // Shift wins when both are held.
  if ((modifiers & platform::ui::kModifierShift) != 0) return SelectionApplyMode::Remove;
  if ((modifiers & platform::ui::kModifierControl) != 0) return SelectionApplyMode::Add;
  return SelectionApplyMode::Replace;
}

const char* modeWord(SelectionApplyMode mode) {
  switch (mode) {
    case SelectionApplyMode::Add:
      return "add";
    case SelectionApplyMode::Remove:
      return "remove";
    case SelectionApplyMode::Replace:
      break;
  }
  return "replace";
}

const char* clickWord(SelectionApplyMode mode) {
  switch (mode) {
    case SelectionApplyMode::Add:
      return "Added";
    case SelectionApplyMode::Remove:
      return "Removed";
    case SelectionApplyMode::Replace:
      break;
  }
  return "Selected";
}

std::size_t selectedCount(const Document& document) {
  return document.selectedEntities.size() + document.selectedInstances.size() +
         document.selectedSemantic.size();
}

}  // namespace

void AppWindow::pressCanvas(DipPoint p, std::uint32_t modifiers) {
  if (runtime.activeCommandName().empty() || runtime.wantsSelection()) {
    beginBoxSelection(p.x, p.y, modifiers);
    return;
  }
  handleCanvasPick(p.x, p.y);
}

void AppWindow::beginBoxSelection(float x, float y, std::uint32_t modifiers) {
  pointerInput.boxSelection.active = true;
  pointerInput.boxSelection.mode = applyModeOf(modifiers);
  pointerInput.boxSelection.start = {x, y};
  pointerInput.boxSelection.current = {x, y};
  pointerInput.boxSelection.startPoint = screenToWorld(x, y);
  stopEdgeAutoPan();
  host.captureMouse();
  invalidate();
}

void AppWindow::updateBoxSelection(float x, float y) {
  pointerInput.boxSelection.current = {x, y};
  updateEdgeAutoPan(x, y);
  cursorDrawingPoint = screenToWorld(x, y);
  invalidate();
}

void AppWindow::dropBoxSelection() {
  stopEdgeAutoPan();
  if (!pointerInput.boxSelection.active) return;
  pointerInput.boxSelection.active = false;
  invalidate();
}

void AppWindow::finishBoxSelection(float x, float y) {
  pointerInput.boxSelection.current = {x, y};
  pointerInput.boxSelection.active = false;
  stopEdgeAutoPan();
  if (host.hasMouseCapture()) host.releaseMouse();

  // The threshold is in screen pixels, whatever the display's scale.
  const double pixelsPerUnit = static_cast<double>(dpi) / 96.0;
  const double dx = (x - pointerInput.boxSelection.start.x) * pixelsPerUnit;
  const double dy = (y - pointerInput.boxSelection.start.y) * pixelsPerUnit;
  if (dx * dx + dy * dy < kClickDragPixels * kClickDragPixels) {
    if (runtime.wantsSelection()) {
      handleCanvasPick(x, y);
    } else {
      applyClickSelection(x, y);
    }
    return;
  }

  const Vec2 from = pointerInput.boxSelection.startPoint;
  const Vec2 to = screenToWorld(x, y);
  const Aabb2 box{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                  std::max(from.y, to.y)};
  // Leftwards is crossing, whichever way the drag went vertically.
  const bool crossing = x < pointerInput.boxSelection.start.x;
  const BoundsSelection found = selectByBounds(document, box, crossing);
  if (runtime.wantsSelection()) {
    applyCommandReply(runtime.acceptSelectionWindow(
        found, static_cast<std::uint8_t>(pointerInput.boxSelection.mode)));
    return;
  }
  applySelection(document, found, pointerInput.boxSelection.mode);
  // The kept picture of the drawing does not know the selection it was drawn with.
  renderer.invalidateScene();
  const std::size_t hits =
      found.entityIds.size() + found.instanceIds.size() + found.semanticRefs.size();
  statusText = std::string(crossing ? "Crossing " : "Window ") +
               modeWord(pointerInput.boxSelection.mode) + ": " + std::to_string(hits) +
               " hit(s), selection " + std::to_string(selectedCount(document));
  invalidate();
}

void AppWindow::applyClickSelection(float x, float y) {
  const Vec2 point = screenToWorld(x, y);
  const double tolerance = canvasPickTolerance();
  // A block instance wins over an imported leaf, and a leaf over a native entity.
  BoundsSelection picked;
  const std::optional<PickHit> hit = pickNearest(document, point, tolerance, true);
  if (hit && hit->isInstance()) {
    picked.instanceIds.push_back(hit->instanceId);
  } else if (const std::optional<DwgSemanticSelectionRef> leaf =
                 nearestSemanticSelectable(document, point, tolerance, true)) {
    picked.semanticRefs.push_back(*leaf);
  } else if (hit) {
    picked.entityIds.push_back(hit->entityId);
  }
  const SelectionApplyMode mode = pointerInput.boxSelection.mode;
  applySelection(document, picked, mode);
  renderer.invalidateScene();

  const std::string word = clickWord(mode);
  if (!picked.semanticRefs.empty()) {
    statusText = word + " imported DWG object";
  } else if (!picked.entityIds.empty()) {
    statusText = word + " #" + std::to_string(picked.entityIds.front());
  } else if (!picked.instanceIds.empty()) {
    statusText = word + " block #" + std::to_string(picked.instanceIds.front());
  } else {
    statusText = mode == SelectionApplyMode::Replace ? "Selection cleared" : "Selection unchanged";
  }
  invalidate();
}

}  // namespace kv::ui
