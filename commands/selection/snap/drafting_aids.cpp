/*
 * Resolves a raw cursor into the point a command uses, and edits the snap, grid, ortho and polar
 * settings kept in the document. A setting change goes straight into the document and then drops
 * the coordinator's caches and the last resolution, so the next cursor move works from the new
 * values. resolvePoint tries its sources in a fixed order, stops at the first that answers, and
 * stores what it returns. The document pointer may be null, and code that reads through it relies
 * on a check made first.
 */
#include "commands/selection/snap/drafting_aids.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "commands/selection/snap/grid_snapping.h"
#include "core/geometry/quantize.h"
#include "document/document.h"
#include "render/screen/grid_steps.h"

namespace kv {
namespace {

constexpr double kMaxGridSnapSpacing = 1e9;
constexpr double kMinGridSnapSpacing = 1.0;
constexpr double kMinFineGridSnapSpacing = 0.0001;
// Grid lines closer than this on screen are thinned to a coarser step, and snapping follows.
constexpr double kMinGridGapPixels = 12.0;
// Polar grid rays shown (and snapped to) at most.
constexpr double kPolarTickBudget = 72.0;

}  // namespace

DraftingAids::DraftingAids(Document* document) : document_(document), coordinator_(document) {}

void DraftingAids::bindDocument(Document* document) {
  document_ = document;
  coordinator_.bind(document);
  invalidate();
  // invalidate leaves this flag alone. Without the reset here, hasCursorResolution would stay true
  // after a rebind while the stored point is only a default one.
  lastResolutionValid_ = 0;
}

void DraftingAids::invalidate() {
  coordinator_.invalidate();
  lastResolution_ = ResolvedPoint{};
}

bool DraftingAids::flip(std::uint8_t& flag) {
  // Any nonzero stored value counts as on, so a 2 flips to 0, not to 1.
  flag = flag != 0 ? 0 : 1;
  invalidate();
  return flag != 0;
}

bool DraftingAids::toggleSnapMaster() {
  if (document_ == nullptr) return false;
  return flip(document_->drafting.snapMaster);
}

bool DraftingAids::toggleGridSnap() {
  if (document_ == nullptr) return false;
  DraftingSettings& settings = document_->drafting;
  // Tests the state before the flip: 0 means grid snap is about to go on. Switching it off leaves
  // the master alone, so with master 0 and grid snap 1 a toggle ends with both at 0.
  if (settings.gridSnap == 0) settings.snapMaster = 1;
  return flip(settings.gridSnap);
}

bool DraftingAids::toggleObjectSnap() {
  if (document_ == nullptr) return false;
  DraftingSettings& settings = document_->drafting;
  if (settings.objectSnap == 0) settings.snapMaster = 1;
  return flip(settings.objectSnap);
}

bool DraftingAids::toggleOrtho() {
  if (document_ == nullptr) return false;
  DraftingSettings& settings = document_->drafting;
  // Clears polar only when ortho is about to go on; switching ortho off does not bring polar back.
  if (settings.ortho == 0) settings.polar = 0;
  return flip(settings.ortho);
}

bool DraftingAids::togglePolar() {
  if (document_ == nullptr) return false;
  DraftingSettings& settings = document_->drafting;
  if (settings.polar == 0) settings.ortho = 0;
  return flip(settings.polar);
}

void DraftingAids::setSnapMaster(bool on) {
  if (document_ == nullptr) return;
  document_->drafting.snapMaster = on ? 1 : 0;
  invalidate();
}

void DraftingAids::setPolarIncrement(double degrees) {
  if (document_ == nullptr || !std::isfinite(degrees) || !(degrees > 0.0)) return;
  document_->drafting.polarIncrement = degrees;
  invalidate();
}

void DraftingAids::setGridSnapSpacing(double spacing) {
  if (document_ == nullptr || !std::isfinite(spacing) || !(spacing > 0.0)) return;
  // The fine minimum needs both the precision flag and an active block edit. A spacing of 0.25 is
  // then stored as 0.25; otherwise it is raised to 1.
  const bool fine = document_->blockEditPrecision != 0 && document_->activeBlockEditInstance() != 0;
  const double minimum = fine ? kMinFineGridSnapSpacing : kMinGridSnapSpacing;
  document_->drafting.gridSnapSpacing = std::clamp(spacing, minimum, kMaxGridSnapSpacing);
  invalidate();
}

void DraftingAids::setGridFrame(double originX, double originY, double angleRadians) {
  if (document_ == nullptr) return;
  document_->gridOrigin = {originX, originY};
  document_->gridAngle = angleRadians;
  invalidate();
}

std::optional<GridSnapResult> DraftingAids::snapToScreenGrid(Vec2 cursor,
                                                             const SnapViewFrame& frame) {
  // Spacing, origin, angle and rotation are read from the coordinator below, so its frame is
  // refreshed first. The document is used unchecked here because resolvePoint has already returned
  // when it is null.
  coordinator_.refreshGridFrame();
  const double minimumStep =
      document_->blockEditPrecision != 0 ? kMinFineGridSnapSpacing : kMinGridSnapSpacing;
  // The step actually drawn at this zoom, so the cursor lands on grid lines the user sees.
  const double step = render::adaptiveGridSpacing(coordinator_.gridSpacing(), frame.viewScale,
                                                  kMinGridGapPixels, minimumStep);
  // The drawn step becomes the ring spacing, and rays are thinned separately. The rings are
  // centred on the grid origin even when the command has a base point, unlike in
  // snapToDrawingGrid.
  if (document_->drafting.polar != 0) {
    return snapToPolarGrid(
        cursor, coordinator_.gridOrigin(), coordinator_.gridAngle(), step,
        render::adaptivePolarStep(coordinator_.polarIncrement(), kPolarTickBudget));
  }
  // The four values are in GridRotation's order: xx, xy, yx, yy.
  const std::array<double, 4>& r = coordinator_.gridRotation();
  return snapToRectGrid(cursor, coordinator_.gridOrigin(), {r[0], r[1], r[2], r[3]}, step);
}

ResolvedPoint DraftingAids::resolvePoint(Vec2 cursor, std::optional<Vec2> base,
                                         const SnapViewFrame& frame) {
  ResolvedPoint resolved;
  resolved.cursor = cursor;
  resolved.point = cursor;
  if (document_ == nullptr) return remember(resolved);

  if (const std::optional<ObjectSnapHit> hit = coordinator_.snap(cursor, base, frame)) {
    // Only the resolved point is rounded; the hit stored beside it keeps its own coordinates.
    // Returning here lets an object snap override grid, ortho and polar.
    resolved.point = quantizePoint(hit->point);
    resolved.objectSnap = hit;
    return remember(resolved);
  }
  const DraftingSettings& settings = document_->drafting;
  if (settings.snapMaster != 0 && settings.gridSnap != 0 && coordinator_.document() != nullptr) {
    if (const std::optional<GridSnapResult> node = snapToScreenGrid(cursor, frame)) {
      // The node's point was already quantised when the grid search chose it. An empty result
      // falls through to ortho or polar.
      resolved.point = node->point;
      resolved.gridSnap = node;
      return remember(resolved);
    }
  }
  if (base && settings.ortho != 0) {
    // Along whichever grid axis the cursor lies nearer; a tie keeps the x axis.
    const double c = std::cos(document_->gridAngle);
    const double s = std::sin(document_->gridAngle);
    // The offset is projected onto the turned grid axes. At angle 0 with base (10, 10) and cursor
    // (14, 13), u is 4 and v is 3, so the point becomes (14, 10).
    const Vec2 d = cursor - *base;
    const double u = d.x * c + d.y * s;
    const double v = -d.x * s + d.y * c;
    resolved.point =
        std::fabs(u) >= std::fabs(v) ? *base + Vec2{c, s} * u : *base + Vec2{-s, c} * v;
    resolved.constrained = 1;
  } else if (base && settings.polar != 0) {
    // Polar keeps the cursor's distance from the base and turns only the direction, whereas ortho
    // drops the smaller component and so may shorten the distance.
    resolved.point =
        snapToPolarIncrement(*base, cursor, document_->gridAngle, settings.polarIncrement);
    resolved.constrained = 1;
  }
  resolved.point = quantizePoint(resolved.point);
  return remember(resolved);
}

// Each return of resolvePoint passes through here, which keeps cursorResolution equal to what the
// caller last received.
ResolvedPoint DraftingAids::remember(const ResolvedPoint& resolved) {
  lastResolution_ = resolved;
  lastResolutionValid_ = 1;
  return resolved;
}

void DraftingAids::clearCursorResolution() {
  lastResolution_ = ResolvedPoint{};
  lastResolutionValid_ = 0;
}

SnapTelemetry DraftingAids::snapTelemetry() const {
  // Totals come from the counters, while candidate count, speed, last truncation and worker state
  // are asked of the coordinator at the moment of the call.
  const SnapCounters& counters = coordinator_.counters();
  SnapTelemetry telemetry;
  telemetry.rebuilds = counters.builds;
  telemetry.hotCandidates = coordinator_.candidateCount();
  telemetry.cursorSpeed = coordinator_.speedAverage();
  telemetry.intersectionJobs = counters.launches;
  telemetry.intersectionHits = counters.intersectionHits;
  telemetry.candidateCaps = counters.truncatedBuilds;
  telemetry.segmentCaps = counters.truncatedSegmentLists;
  telemetry.segmentCount = counters.lastSegmentCount;
  telemetry.candidateCapReached = coordinator_.lastBuildTruncated();
  telemetry.segmentCapReached = counters.lastSegmentListTruncated != 0;
  telemetry.workerRunning = coordinator_.precisionPending();
  return telemetry;
}

void DraftingAids::resetSnapTelemetry() {
  coordinator_.resetCounters();
}

}  // namespace kv
