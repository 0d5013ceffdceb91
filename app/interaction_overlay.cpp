// The interaction feedback the active pane shows over the drawing, built fresh for each paint
// from the window's state: snap marker, the running command's preview, magnifier, the selection
// box, the frame of the last zoom to extents, and the ruler guides with the protractor of the one
// being dragged.
#include <algorithm>
#include <cmath>

#include "app/app_window.h"
#include "commands/selection/snap/guide_geometry.h"

namespace kv::ui {
namespace {

// The protractor's legs end this far from its vertex, in layout units.
constexpr float kCompassRadius = 42.0f;
// An XCLIP outline whose last point is this close to its first is closed by it.
constexpr float kClosingPointTolerance = 1e-4f;
// The gumball's handles end where a press on them still takes them.
constexpr float kGumballReach = 56.0f;

platform::CanvasPoint toCanvas(DipPoint point) {
  return {point.x, point.y};
}

platform::CanvasPoint alongFrom(platform::CanvasPoint centre, Vec2 direction) {
  const double length = std::hypot(direction.x, direction.y);
  if (!(length > 0.0) || !std::isfinite(length)) return centre;
  return {centre.x + static_cast<float>(direction.x / length) * kCompassRadius,
          centre.y - static_cast<float>(direction.y / length) * kCompassRadius};
}

}  // namespace

InteractionOverlay AppWindow::buildInteractionOverlay() const {
  InteractionOverlay overlay;
  const auto screen = [&](Vec2 point) { return toCanvas(worldToScreen(point)); };

  if (cursorMarker && snapMarker) {
    if (snapMarker->objectSnap) {
      overlay.snapMarker = true;
      overlay.snapPoint = screen(snapMarker->objectSnap->point);
      overlay.snapKind = snapMarker->objectSnap->kind;
    } else if (snapMarker->gridSnap) {
      overlay.gridSnapMarker = true;
      overlay.gridSnapPoint = screen(snapMarker->gridSnap->point);
    }
  }

  // The running command's preview and the magnifier follow the pointer over the canvas.
  if (cursorMarker) {
    Vec2 cursor = cursorDrawingPoint;
    const std::optional<GridSnapResult> gridSnap =
        snapMarker ? snapMarker->gridSnap : std::optional<GridSnapResult>{};
    const std::vector<Vec2> preview = runtime.previewGeometry(cursor, gridSnap);
    if (runtime.activeCommandName() == "XCLIP" && preview.size() >= 4) {
      OverlayClipBoundary outline;
      for (const Vec2& point : preview)
        outline.points.push_back(screen(point));
      const platform::CanvasPoint first = outline.points.front();
      const platform::CanvasPoint last = outline.points.back();
      if (std::hypot(last.x - first.x, last.y - first.y) <= kClosingPointTolerance)
        outline.points.pop_back();
      overlay.clipBoundaries.push_back(std::move(outline));
    } else if (preview.size() == 1) {
      overlay.rubberBand = true;
      overlay.rubberBandFrom = screen(preview.front());
      overlay.rubberBandTo = screen(cursor);
    } else {
      for (std::size_t i = 1; i < preview.size(); ++i)
        overlay.previewSegments.push_back({screen(preview[i - 1]), screen(preview[i]), false});
    }
    if (paintState.loupeMode) {
      overlay.loupe = true;
      overlay.cursorPoint = screen(cursorDrawingPoint);
      overlay.loupeFactor = kLoupeFactor;
    }
  }

  if (pointerInput.boxSelection.active) {
    // Anchored to the drawing at the press, so it stretches while the view pans under it.
    const platform::CanvasPoint from = screen(pointerInput.boxSelection.startPoint);
    const platform::CanvasPoint to = toCanvas(pointerInput.boxSelection.current);
    overlay.selectionWindow = true;
    overlay.selectionRect = {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                             std::max(from.y, to.y)};
    overlay.selectionCrossing =
        pointerInput.boxSelection.current.x < pointerInput.boxSelection.start.x;
  }

  if (boundsOverlay.on) {
    const platform::CanvasPoint topLeft = screen({boundsOverlay.box.minX, boundsOverlay.box.maxY});
    const platform::CanvasPoint bottomRight =
        screen({boundsOverlay.box.maxX, boundsOverlay.box.minY});
    overlay.extentsFrame = true;
    overlay.extentsRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  }

  // Guides are endless: each is cut to the drawing the active pane shows.
  const platform::CanvasRect pane = activePaneRect();
  const Vec2 paneTopLeft = screenToWorld(pane.left, pane.top);
  const Vec2 paneBottomRight = screenToWorld(pane.right, pane.bottom);
  const Aabb2 visible{
      std::min(paneTopLeft.x, paneBottomRight.x), std::min(paneTopLeft.y, paneBottomRight.y),
      std::max(paneTopLeft.x, paneBottomRight.x), std::max(paneTopLeft.y, paneBottomRight.y)};
  const auto addGuide = [&](Vec2 point, Vec2 direction, bool dragged) {
    if (const auto ends = clipLineToBox(point, direction, visible))
      overlay.guideLines.push_back({screen(ends->first), screen(ends->second), dragged});
  };
  for (const RulerGuide& guide : rulers.guides())
    addGuide(guide.point, guide.direction, false);
  if (rulers.isGuideDragActive()) {
    const PolarProtractor& protractor = rulers.guideDrag.protractor;
    addGuide(protractor.cursor, protractor.measuredDirection, true);
    overlay.angleCompass = true;
    overlay.compassCentre = screen(protractor.vertex);
    overlay.compassBaseTip = alongFrom(overlay.compassCentre, protractor.fixedLeg);
    overlay.compassCurrentTip = alongFrom(overlay.compassCentre, protractor.measuredDirection);
    overlay.compassAngleDegrees = protractor.measuredAngle;
  }
  if (const std::optional<GumballFrame> gumball = gumballFrame()) {
    const auto tip = [&](Vec2 direction) {
      return platform::CanvasPoint{
          gumball->centre.x + static_cast<float>(direction.x) * kGumballReach,
          gumball->centre.y + static_cast<float>(direction.y) * kGumballReach};
    };
    overlay.gumball = true;
    overlay.gumballCentre = toCanvas(gumball->centre);
    overlay.gumballXTip = tip(gumball->u);
    overlay.gumballYTip = tip(gumball->v);
    overlay.gumballHot =
        editState.gumballDragActive ? static_cast<std::uint32_t>(editState.gumballMode) : 0;
    overlay.gumballStepMm = editState.gumballStepMm;
  }
  addPrintPreviewFrame(overlay);
  return overlay;
}

}  // namespace kv::ui
