// The background intersection task of the snap engine: its launch on the deferred segments,
// the non-blocking poll that adopts or drops its answer, and the answer's use per move.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "commands/selection/snap/snap_coordinator.h"
#include "document/document.h"

namespace kv {
namespace {

// An answer is still used while the cursor is within the outer aperture plus this (pixels) of
// where the task was launched.
constexpr double kPrecisionSlackPixels = 6.0;

// Runs on the task's thread: sees only its own copy of the work.
SnapCoordinator::Candidates refineIntersections(const ObjectSnapDeferredWork& work,
                                                Vec2 launchCursor, double launchScale) {
  SnapCoordinator::Candidates found = finalizeObjectSnapCandidates(
      work.segments, work.queryBox, work.cellSize, work.cursor, kPrecisionResultLimit);
  const auto pixels = [&](const ObjectSnapCandidate& c) {
    return lengthSquared((c.point - launchCursor) * launchScale);
  };
  std::stable_sort(found.begin(), found.end(),
                   [&](const ObjectSnapCandidate& a, const ObjectSnapCandidate& b) {
                     const double da = pixels(a);
                     const double db = pixels(b);
                     if (da < db - kEqualSquaredPixels) return true;
                     if (db < da - kEqualSquaredPixels) return false;
                     return a.entityId < b.entityId;
                   });
  if (found.size() > kPrecisionResultLimit) found.resize(kPrecisionResultLimit);
  return found;
}

}  // namespace

void SnapCoordinator::launchPrecision(ObjectSnapDeferredWork work, Vec2 cursor, double scale) {
  if (work.segments.size() < 2 || pending_ != 0 || !(scale > 0.0)) return;
  work.cursor = cursor;
  work.resultLimit = kPrecisionResultLimit;
  counters_.lastSegmentCount = work.segments.size();
  counters_.lastSegmentListTruncated = work.segmentsTruncated;
  if (work.segmentsTruncated != 0) ++counters_.truncatedSegmentLists;
  precisionResults_.clear();
  pending_ = 1;
  launchGeneration_ = queryGeneration_;
  launchStamps_ = currentStamps();
  launchCursor_ = cursor;
  launchScale_ = scale;
  ++counters_.launches;
  auto owned = std::make_shared<const ObjectSnapDeferredWork>(std::move(work));
  task_ = launcher_([owned, cursor, scale] { return refineIntersections(*owned, cursor, scale); });
}

void SnapCoordinator::pollPrecision(Vec2 cursor) {
  if (pending_ == 0 || !task_.valid()) return;
  if (task_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  Candidates result = task_.get();
  task_ = {};
  pending_ = 0;
  if (document_ == nullptr) {
    precisionResults_.clear();
    return;
  }
  // Stale once the grid was rebuilt or dropped, or the drawing changed, since the launch.
  const bool fresh = queryGeneration_ == launchGeneration_ && currentStamps() == launchStamps_;
  const double slack = candidatesValid_ != 0 ? outerAperture_ + kPrecisionSlackPixels : 0.0;
  if (fresh && squaredPixels(launchCursor_, cursor, launchScale_) <= slack * slack) {
    precisionResults_ = std::move(result);
    return;
  }
  precisionResults_.clear();
  candidatesValid_ = 0;
}

std::optional<ObjectSnapHit> SnapCoordinator::precisionAnswer(Vec2 cursor) const {
  if (precisionResults_.empty() || !(aperture_ > 0.0) || candidatesValid_ == 0) return std::nullopt;
  const ObjectSnapCandidate* best = nullptr;
  double bestSquared = 0.0;
  for (const ObjectSnapCandidate& candidate : precisionResults_) {
    const double d = squaredPixels(candidate.point, cursor, scale_);
    if (!(d <= aperture_ * aperture_)) continue;
    const bool tie = best != nullptr && std::fabs(d - bestSquared) <= kEqualSquaredPixels;
    if (best == nullptr || (!tie && d < bestSquared) ||
        (tie && candidate.entityId < best->entityId)) {
      best = &candidate;
      bestSquared = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return ObjectSnapHit{best->entityId, best->point, hitDistance(bestSquared), best->kind};
}

}  // namespace kv
