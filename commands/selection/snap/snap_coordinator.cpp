// The per-move path of the snap engine: motion tracking, the reuse test, the candidate grid
// build and its scan, and the sticky hit.
#include "commands/selection/snap/snap_coordinator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <utility>

#include "core/simd/nearest_packed_point.h"
#include "core/simd/simd_levels.h"
#include "document/document.h"
#include "render/geometry/within_distance.h"
#include "render/screen/pick_aperture.h"

namespace kv {
namespace {

// The grid is reused while the cursor stays within this many pixels of where it was built.
constexpr double kReusePixels = 4.0;
// Speeds (pixels per second) above which the cheap snap kinds alone are built.
constexpr double kFastSpeed = 1200.0;
constexpr double kModerateSpeed = 180.0;
// A pause this long with this little movement (pixels) settles the cursor at once.
constexpr double kSettleSeconds = 0.035;
constexpr double kSettlePixels = 0.15;
// Share of the old average that survives each move. An average of 1000 and a new sample of 2000
// give 0.58 * 1000 + 0.42 * 2000 = 1420, which counts as fast.
constexpr double kSpeedKept = 0.58;
// Keeps the speed division away from zero when two moves arrive at the same clock reading.
constexpr double kMinMoveSeconds = 0.001;
constexpr double kMaxMoveSeconds = 0.25;
// Endpoint and centre while fast; with midpoint while moderate.
constexpr std::uint32_t kFastModes = 0x9;
// Bits 0, 1 and 3. Neither moving mask has the intersection bit, so snap() asks for intersections
// only once the cursor has settled.
constexpr std::uint32_t kModerateModes = 0xB;
constexpr std::uint8_t kFastHint = 224;
constexpr std::uint8_t kModerateHint = 160;
constexpr std::uint8_t kSettledHint = 64;
// The query reaches this many pixels beyond the outer aperture.
constexpr double kQueryMarginPixels = 4.0;
constexpr double kMinWorldRadius = 1e-9;
// Quarter-pixel offsets are clamped here before the 64-bit conversion; only the low 16 bits are
// kept, so anything this far away wraps harmlessly and the exact check catches it.
constexpr double kMaxQuarterPixels = 4611686018427387904.0;  // 2^62

std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The async policy forces a separate thread; the default policy could defer the body until the
// future is read, and the zero-wait poll would then never see it ready.
std::future<SnapCoordinator::Candidates> launchOnOwnThread(
    std::function<SnapCoordinator::Candidates()> body) {
  return std::async(std::launch::async, std::move(body));
}

}  // namespace

SnapCoordinator::SnapCoordinator(Document* document)
    : document_(document),
      clock_(steadyNanoseconds),
      launcher_(launchOnOwnThread),
      scanSimdLevel_(cursorSimdLevel()) {}

// A snapshot of what the candidates were computed from. Comparing two of them tells whether a grid
// or a background answer still matches the drawing; the semantic store is compared by address.
SnapCoordinator::Stamps SnapCoordinator::currentStamps() const {
  if (document_ == nullptr) return {};
  return {document_->store.revision, document_->blocks.revisionStamp(),
          document_->semanticStore.get()};
}

// The scale of 16 matches squared quarter pixels, so exact and packed distances can be compared:
// 2.5 pixels gives 16 * 6.25 = 100. The cap keeps the cast in range.
std::uint32_t SnapCoordinator::hitDistance(double squaredPixels) {
  return static_cast<std::uint32_t>(std::fmin(16.0 * squaredPixels, 4294967295.0));
}

double SnapCoordinator::squaredPixels(Vec2 a, Vec2 b, double scale) const {
  return lengthSquared((a - b) * scale);
}

// Rounds to the nearest quarter pixel. At scale 2, a delta of 1.3 is 10.4 quarters and becomes 10,
// while -1.3 becomes -10, stored as 65526. It reads scale_, so that must be set before offsets are
// made.
std::uint16_t SnapCoordinator::quantizedOffset(double delta) const {
  const double quarters = delta * scale_ * 4.0;
  double rounded = quarters >= 0.0 ? quarters + 0.5 : quarters - 0.5;
  if (std::isnan(rounded)) rounded = 0.0;
  rounded = std::clamp(std::trunc(rounded), -kMaxQuarterPixels, kMaxQuarterPixels);
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
}

void SnapCoordinator::trackMotion(Vec2 cursor, double scale) {
  const std::int64_t now = clock_();
  // The first move has nothing to measure from and a bad scale gives no pixel distance, so
  // tracking restarts here as settled.
  if (trackingValid_ == 0 || !std::isfinite(scale) || !(scale > 0.0)) {
    lastCursor_ = cursor;
    lastTime_ = now;
    trackingValid_ = 1;
    speedAverage_ = 0.0;
    motionMode_ = SnapMotionMode::Settled;
    return;
  }
  const double seconds =
      std::clamp(static_cast<double>(now - lastTime_) / 1e9, kMinMoveSeconds, kMaxMoveSeconds);
  const double moved = distance(cursor, lastCursor_);
  const double pixels = moved * scale;
  // A cursor that did not move has no direction; the previous one is kept and the division by zero
  // avoided.
  if (moved > 1e-15) motionDirection_ = (cursor - lastCursor_) * (1.0 / moved);
  lastTime_ = now;
  lastCursor_ = cursor;
  // Without this shortcut a pause would only shrink the average by the kept share: from 2000 it
  // would fall to about 1160 and still count as moderate.
  if (seconds >= kSettleSeconds && pixels <= kSettlePixels) {
    speedAverage_ = 0.0;
    motionMode_ = SnapMotionMode::Settled;
    return;
  }
  speedAverage_ = kSpeedKept * speedAverage_ + (1.0 - kSpeedKept) * (pixels / seconds);
  if (speedAverage_ >= kFastSpeed) {
    motionMode_ = SnapMotionMode::Fast;
  } else if (speedAverage_ >= kModerateSpeed) {
    motionMode_ = SnapMotionMode::Moderate;
  } else {
    motionMode_ = SnapMotionMode::Settled;
  }
}

// The grid is reused only if everything it was built from still holds: drawing, modes, base point
// and scale, with the cursor still near the build position.
bool SnapCoordinator::canReuse(Vec2 cursor, std::optional<Vec2> base, double scale,
                               std::uint32_t modes) const {
  if (candidatesValid_ == 0 || currentStamps() != buildStamps_) return false;
  // The effective modes change with the speed class, so slowing down forces a rebuild that brings
  // back the kinds left out while moving. If only endpoints are enabled, the mask is the same at
  // every speed and the grid survives.
  if (document_->drafting.objectSnapModes != documentModes_ || modes != effectiveModes_)
    return false;
  if (base.has_value() != (basePresent_ != 0)) return false;
  if (base && !render::withinDistance(*base, basePoint_, 1e-12)) return false;
  if (!std::isfinite(scale) || !(scale > 0.0)) return false;
  if (std::fabs(scale_ - scale) > std::max(std::fabs(scale_) * 1e-9, 1e-12)) return false;
  return squaredPixels(cursor, queryCursor_, scale) < kReusePixels * kReusePixels;
}

std::optional<ObjectSnapHit> SnapCoordinator::snap(Vec2 cursor, std::optional<Vec2> base,
                                                   const SnapViewFrame& frame) {
  if (document_ == nullptr || document_->drafting.snapMaster == 0 ||
      document_->drafting.objectSnap == 0 || !isFinite(cursor)) {
    lastHitValid_ = 0;
    return std::nullopt;
  }
  // Motion comes first because the mode mask below, and the look-ahead in beginQuery, depend on
  // the speed class it sets.
  trackMotion(cursor, frame.viewScale);
  // Polling before the reuse test lets a stale answer drop the grid and have it rebuilt within
  // this same call.
  pollPrecision(cursor);
  std::uint32_t modes = document_->drafting.objectSnapModes;
  if (motionMode_ == SnapMotionMode::Fast) modes &= kFastModes;
  if (motionMode_ == SnapMotionMode::Moderate) modes &= kModerateModes;
  if (!canReuse(cursor, base, frame.viewScale, modes)) beginQuery(cursor, base, frame, modes);
  // A second poll picks up a task that has finished since the first, such as one that a launcher
  // ran immediately.
  pollPrecision(cursor);
  if (candidatesValid_ == 0) return std::nullopt;

  // The last hit holds while the cursor stays within the outer aperture, so the marker does not
  // flicker between neighbours.
  if (lastHitValid_ != 0 &&
      squaredPixels(lastHit_.point, cursor, scale_) <= outerAperture_ * outerAperture_) {
    return lastHit_;
  }
  // A new hit must lie within the inner aperture, while a held one was allowed the outer aperture
  // above. The gap between the two radii is what steadies the marker.
  std::optional<ObjectSnapHit> answer = nearestCandidate(cursor, aperture_);
  // The background answer wins if it is nearer, or equally near with a better kind: an
  // intersection beats a midpoint at the same distance but not an endpoint.
  if (const std::optional<ObjectSnapHit> precise = precisionAnswer(cursor)) {
    if (!answer || precise->distance < answer->distance ||
        (precise->distance == answer->distance &&
         objectSnapPriority(precise->kind) < objectSnapPriority(answer->kind))) {
      answer = precise;
    }
  }
  if (answer && answer->kind == static_cast<std::uint8_t>(ObjectSnapKind::Intersection))
    ++counters_.intersectionHits;
  lastHit_ = answer.value_or(ObjectSnapHit{});
  lastHitValid_ = answer ? 1 : 0;
  return answer;
}

// Replaces the grid in a fixed order: the old one is invalidated, the inputs canReuse compares are
// recorded, candidates are built and ranked, the slots are filled, and only then is the grid
// marked valid.
void SnapCoordinator::beginQuery(Vec2 cursor, std::optional<Vec2> base, const SnapViewFrame& frame,
                                 std::uint32_t modes) {
  if (document_ == nullptr) return;
  candidatesValid_ = 0;
  count_ = 0;
  lastBuildTruncated_ = 0;
  precisionResults_.clear();
  // Makes the answer of any task still running stale, since it was launched for an earlier grid.
  ++queryGeneration_;
  const double scale = frame.viewScale;
  if (!std::isfinite(scale) || !(scale > 0.0)) return;

  buildStamps_ = currentStamps();
  documentModes_ = document_->drafting.objectSnapModes;
  effectiveModes_ = modes;
  scale_ = scale;
  const ui::ApertureSize apertures = ui::pickApertureSize(frame.paneWidth, frame.paneHeight);
  aperture_ = apertures.size;
  outerAperture_ = apertures.outer;
  queryCursor_ = cursor;
  basePoint_ = base.value_or(Vec2{});
  basePresent_ = base ? 1 : 0;
  refreshGridFrame();

  // Converts pixels to drawing units: an outer aperture of 10 plus the margin of 4, at scale 2,
  // reaches 7 units. The margin equals the reuse distance, so the aperture stays inside the
  // queried box as long as the grid is reused; raise both together.
  const double reach = (outerAperture_ + kQueryMarginPixels) / scale;
  Aabb2 box{cursor.x - reach, cursor.y - reach, cursor.x + reach, cursor.y + reach};
  // While the cursor moves, the query also looks ahead along its path.
  if (motionMode_ != SnapMotionMode::Settled && lengthSquared(motionDirection_) > 1e-18) {
    // With the cursor at (0,0), direction (1,0) and reach 7, the box grows from x 7 to 8.75 on the
    // right and stays the same elsewhere.
    const Vec2 ahead = cursor + motionDirection_ * reach;
    const double half = reach / 4.0;
    box.expand({ahead.x - half, ahead.y - half});
    box.expand({ahead.x + half, ahead.y + half});
  }

  // Intersections go to the background only for a settled cursor, which is likely to stay near
  // long enough for the answer to be used.
  const bool defer = motionMode_ == SnapMotionMode::Settled &&
                     (modes & objectSnapModeBit(ObjectSnapKind::Intersection)) != 0;
  ObjectSnapDeferredWork work;
  ObjectSnapBuildStats stats;
  ObjectSnapBuildParams params;
  params.modes = modes;
  params.basePoint = basePoint_;
  params.basePresent = basePresent_;
  params.queryBox = box;
  params.radius = std::max(reach, kMinWorldRadius);
  params.hint = 1;
  params.cursor = cursor;
  params.direction = motionDirection_;
  params.hintValue = motionMode_ == SnapMotionMode::Fast       ? kFastHint
                     : motionMode_ == SnapMotionMode::Moderate ? kModerateHint
                                                               : kSettledHint;
  params.defer = defer ? 1 : 0;
  params.deferredWork = defer ? &work : nullptr;
  params.limit = kSnapGridSlots;
  params.statistics = &stats;
  const Candidates candidates = buildObjectSnapCandidates(*document_, params);
  lastBuildTruncated_ = stats.truncated;
  if (stats.truncated != 0) ++counters_.truncatedBuilds;

  // Nearest on screen first, then by kind priority and entity id, so the scan's lower slot is
  // the better of equals.
  struct Slot {
    double squaredPixels;
    const ObjectSnapCandidate* candidate;
  };
  std::vector<Slot> order;
  order.reserve(candidates.size());
  for (const ObjectSnapCandidate& candidate : candidates)
    order.push_back({squaredPixels(candidate.point, cursor, scale), &candidate});
  std::stable_sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) {
    if (a.squaredPixels < b.squaredPixels - kEqualSquaredPixels) return true;
    if (b.squaredPixels < a.squaredPixels - kEqualSquaredPixels) return false;
    const int pa = objectSnapPriority(a.candidate->kind);
    const int pb = objectSnapPriority(b.candidate->kind);
    if (pa != pb) return pa < pb;
    return a.candidate->entityId < b.candidate->entityId;
  });
  count_ = static_cast<std::uint32_t>(std::min(order.size(), kSnapGridSlots));
  // The slots are parallel arrays sharing one index, so the scan reads only the packed offsets.
  // Offsets are relative to the build cursor, and later cursors must be packed against the same
  // origin.
  for (std::uint32_t i = 0; i < count_; ++i) {
    const ObjectSnapCandidate& candidate = *order[i].candidate;
    ids_[i] = candidate.entityId;
    points_[i] = candidate.point;
    kinds_[i] = candidate.kind;
    qx_[i] = quantizedOffset(candidate.point.x - queryCursor_.x);
    qy_[i] = quantizedOffset(candidate.point.y - queryCursor_.y);
  }
  candidatesValid_ = 1;
  ++counters_.builds;
  // While an older task is pending, launchPrecision starts nothing. That task's stale answer later
  // drops this grid, and the next build can launch again.
  if (defer && work.segments.size() >= 2) launchPrecision(std::move(work), cursor, scale);
}

// Scans the packed offsets first and confirms the winner with exact coordinates; if that fails, it
// measures every slot.
std::optional<ObjectSnapHit> SnapCoordinator::nearestCandidate(Vec2 cursor,
                                                               double radiusPixels) const {
  if (candidatesValid_ == 0 || count_ == 0 || !(radiusPixels > 0.0) || !isFinite(cursor))
    return std::nullopt;
  const std::uint16_t cursorX = quantizedOffset(cursor.x - queryCursor_.x);
  const std::uint16_t cursorY = quantizedOffset(cursor.y - queryCursor_.y);
  const double quarterRadius = 4.0 * radiusPixels;
  // The radius in the scan's units, squared quarter pixels: 10 pixels gives 40 * 40 = 1600.
  const auto limit =
      static_cast<std::uint32_t>(std::fmin(quarterRadius * quarterRadius, 4294967295.0));
  const double radiusSquared = radiusPixels * radiusPixels;
  const PackedPointHit packed = nearestPackedPoint(
      std::span<const std::uint16_t>(qx_.data(), count_),
      std::span<const std::uint16_t>(qy_.data(), count_), cursorX, cursorY, limit, scanSimdLevel_);
  if (packed.found != 0) {
    const std::size_t i = packed.index;
    // Sixteen bits of quarter pixels repeat every 16384 pixels, so a point that far away can look
    // as if it were on the cursor. The exact distance exposes it.
    const double exact = squaredPixels(points_[i], cursor, scale_);
    if (std::isfinite(exact) && exact <= radiusSquared)
      return ObjectSnapHit{ids_[i], points_[i], packed.distanceSquared, kinds_[i]};
  }
  // Quantisation or a wrapped offset misled the scan: measure every slot exactly.
  std::optional<std::size_t> best;
  double bestSquared = radiusSquared;
  for (std::size_t i = 0; i < count_; ++i) {
    const double d = squaredPixels(points_[i], cursor, scale_);
    // The strict comparison keeps the earlier slot among equals, which the build order made the
    // better one.
    if (std::isfinite(d) && d < bestSquared) {
      bestSquared = d;
      best = i;
    }
  }
  if (!best) return std::nullopt;
  return ObjectSnapHit{ids_[*best], points_[*best], hitDistance(bestSquared), kinds_[*best]};
}

void SnapCoordinator::refreshGridFrame() {
  if (document_ == nullptr) return;
  // The floor keeps the cached spacing positive even when the setting is zero, negative or NaN.
  const double spacing = std::fmax(document_->drafting.gridSnapSpacing, 1e-12);
  const double angle = document_->gridAngle;
  const double increment = document_->drafting.polarIncrement;
  const Vec2 origin = document_->gridOrigin;
  // An unchanged frame returns here, which saves the sine and cosine on each build.
  if (gridFrameValid_ != 0 && render::withinDistance(origin, gridOrigin_, 1e-15) &&
      std::fabs(angle - gridAngle_) <= 1e-15 && std::fabs(spacing - gridSpacing_) <= 1e-15 &&
      std::fabs(increment - polarIncrement_) <= 1e-15) {
    return;
  }
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  gridOrigin_ = origin;
  gridAngle_ = angle;
  gridRotation_ = {c, s, -s, c};
  gridSpacing_ = spacing;
  polarIncrement_ = increment;
  gridFrameValid_ = 1;
}

// The held hit is cleared too, or it could outlive the entity it points at. A running task is not
// cancelled: it stays pending until a later poll collects its answer, which the new generation
// number marks as stale.
void SnapCoordinator::invalidate() {
  gridFrameValid_ = 0;
  candidatesValid_ = 0;
  count_ = 0;
  lastBuildTruncated_ = 0;
  lastHitValid_ = 0;
  precisionResults_.clear();
  ++queryGeneration_;
}

void SnapCoordinator::resetCounters() {
  counters_ = SnapCounters{};
}

}  // namespace kv
