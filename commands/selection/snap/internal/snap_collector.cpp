/*
 * Collects the object snap candidates of one build. Geometry comes in through path, segment and
 * emit; points are filtered by kind, clip, edit scope and query box, then stored in lists per kind
 * or, under a limit, in a heap of the nearest. Segments yield perpendicular feet at once and are
 * kept for intersections, which are either computed in finish or handed over as deferred work.
 * finish comes last, because tangents and intersections need the complete geometry.
 */
#include "commands/selection/snap/internal/snap_collector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/document.h"

namespace kv::snap_internal {
namespace {

// Squared world distances closer than this rank as equal.
constexpr double kEqualDistanceSquared = 1e-18;
// Rings that stray further than this share of their mean radius are not circles.
constexpr double kRingRoundness = 0.03;
// Smaller rings are skipped before the deviation is divided by the radius.
constexpr double kMinRingRadius = 1e-12;

bool containsPoint(const Aabb2& box, Vec2 p) {
  return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
}

// Smaller distance first (within the tolerance equal), then kind priority, then entity id.
template <typename Entry>
bool nearerCandidate(const Entry& a, const Entry& b) {
  // Squared distances 4e-19 apart count as equal, so the lower priority number decides and then
  // the lower entity id.
  if (a.distanceSquared < b.distanceSquared - kEqualDistanceSquared) return true;
  if (b.distanceSquared < a.distanceSquared - kEqualDistanceSquared) return false;
  if (a.priority != b.priority) return a.priority < b.priority;
  return a.candidate.entityId < b.candidate.entityId;
}

// Smaller distance first, then entity id, then segment index.
template <typename Entry>
bool nearerSegment(const Entry& a, const Entry& b) {
  if (a.distanceSquared < b.distanceSquared - kEqualDistanceSquared) return true;
  if (b.distanceSquared < a.distanceSquared - kEqualDistanceSquared) return false;
  if (a.segment.entityId != b.segment.entityId) return a.segment.entityId < b.segment.entityId;
  return a.segment.index < b.segment.index;
}

double squaredDistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const double lengthSq = lengthSquared(ab);
  // A segment this short is treated as the point a, which also avoids dividing by zero.
  if (lengthSq <= 1e-24) return lengthSquared(p - a);
  const double t = std::clamp(dot(p - a, ab) / lengthSq, 0.0, 1.0);
  return lengthSquared(p - (a + ab * t));
}

Aabb2 boxOf(std::span<const Vec2> points) {
  Aabb2 box;
  for (const Vec2 p : points)
    box.expand(p);
  return box;
}

Vec2 centreOf(const Aabb2& box) {
  return {(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
}

}  // namespace

SnapCollector::SnapCollector(const Document& document, const ObjectSnapBuildParams& params)
    : document_(document), params_(params) {
  // The floor keeps the radius positive, as it also becomes the cell size of the deferred work.
  radius_ = std::max(params.radius, 1e-9);
  queryBox_ = params.queryBox;
  if (queryBox_.isValid()) {
    // A radius of 8 widens the box by 2 on each side. An invalid box is left as it is and switches
    // box filtering off, since the filters test isValid first.
    const double grow = radius_ / 4.0;
    queryBox_ = {queryBox_.minX - grow, queryBox_.minY - grow, queryBox_.maxX + grow,
                 queryBox_.maxY + grow};
  }
  inPlaceEdit_ = document.editScopeRoot != 0;
  intersections_ = wants(ObjectSnapKind::Intersection);
  // Without a place to put the work, or without the request to defer, intersections are computed
  // in finish instead.
  deferring_ = intersections_ && params.defer != 0 && params.deferredWork != nullptr;
  perpendicular_ = params.basePresent != 0 && wants(ObjectSnapKind::Perpendicular);
  collectsSegments_ = intersections_ || perpendicular_;
}

bool SnapCollector::ownerInScope(std::uint64_t owner) const {
  return !inPlaceEdit_ || document_.isWithinEditScope(owner);
}

void SnapCollector::emit(ObjectSnapKind kind, std::uint64_t entityId, Vec2 point,
                         std::uint64_t owner, const ClipStack* clip) {
  if (!wants(kind)) return;
  // A null clip means the geometry is not clipped.
  if (clip != nullptr && !clip->containsPoint(point)) return;
  if (inPlaceEdit_ && !document_.isWithinEditScope(owner)) return;
  if (queryBox_.isValid() && !containsPoint(queryBox_, point)) return;
  accept(kind, entityId, point);
}

void SnapCollector::accept(ObjectSnapKind kind, std::uint64_t entityId, Vec2 point) {
  // Counts candidates that pass the filters, including those the limit later rejects or displaces.
  ++stats_.emitted;
  const ObjectSnapCandidate candidate{entityId, point, static_cast<std::uint8_t>(kind)};
  if (params_.limit == 0) {
    byKind_[static_cast<int>(kind)].push_back(candidate);
    return;
  }
  const Ranked ranked{lengthSquared(point - params_.cursor),
                      objectSnapPriority(static_cast<std::uint8_t>(kind)), candidate};
  // With nearer as the heap's less-than, the front is the worst candidate kept. With limit 2 and
  // squared distances 9, 4 and then 1, the front is 9 and the newcomer replaces it, leaving 4 and
  // 1.
  const auto worse = [](const Ranked& a, const Ranked& b) { return nearerCandidate(a, b); };
  if (nearest_.size() < params_.limit) {
    nearest_.push_back(ranked);
    std::push_heap(nearest_.begin(), nearest_.end(), worse);
    return;
  }
  // Set as soon as the limit is exceeded, whether the newcomer or an older candidate is the one
  // dropped.
  stats_.truncated = 1;
  if (!nearerCandidate(ranked, nearest_.front())) return;
  std::pop_heap(nearest_.begin(), nearest_.end(), worse);
  nearest_.back() = ranked;
  std::push_heap(nearest_.begin(), nearest_.end(), worse);
}

void SnapCollector::segment(std::uint64_t entityId, std::uint64_t owner, Vec2 a, Vec2 b,
                            std::uint32_t index, std::uint32_t count, bool closed,
                            const ClipStack* clip) {
  if (!collectsSegments_ || !ownerInScope(owner)) return;
  const std::uint8_t closedFlag = closed ? 1 : 0;
  if (clip == nullptr) {
    handleSegment({entityId, owner, a, b, index, count, closedFlag});
    return;
  }
  // Each visible piece carries the index and count of the whole segment, so one segment may arrive
  // several times with the same index.
  clip->visibleIntervals(a, b, pieces_);
  for (const ClipSegment& piece : pieces_)
    handleSegment({entityId, owner, piece[0], piece[1], index, count, closedFlag});
}

void SnapCollector::handleSegment(const ObjectSnapSegment& piece) {
  const Vec2 a = piece.start;
  const Vec2 b = piece.end;
  if (queryBox_.isValid()) {
    Aabb2 box;
    box.expand(a);
    box.expand(b);
    // This compares boxes only: a diagonal segment may pass although it misses the query box
    // itself. emit tests the resulting point again.
    if (!box.intersects(queryBox_)) return;
  }
  if (perpendicular_) {
    const Vec2 ab = b - a;
    const double lengthSq = lengthSquared(ab);
    if (lengthSq >= 1e-18) {
      const double t = dot(params_.basePoint - a, ab) / lengthSq;
      // The foot counts only if it falls on the segment, so t is not clamped. For a segment from
      // (0, 0) to (10, 0), base (4, 3) gives t = 0.4 and foot (4, 0); base (12, 3) gives 1.2 and
      // no candidate. No clip is passed on because the piece has already been cut.
      if (t >= 0.0 && t <= 1.0)
        emit(ObjectSnapKind::Perpendicular, piece.entityId, a + ab * t, piece.owner);
    }
  }
  // A build that wants only perpendiculars stops here, so its segments are neither counted nor
  // stored.
  if (!intersections_) return;
  ++stats_.segmentsConsidered;
  if (!deferring_) {
    segments_.push_back(piece);
    return;
  }
  // Deferred segments are ranked by the cursor's distance to the segment, not to its ends, and
  // capped with the same worst-at-front heap as the candidates. The list used without deferral has
  // no cap.
  const RankedSegment ranked{squaredDistanceToSegment(params_.cursor, a, b), piece};
  const auto worse = [](const RankedSegment& x, const RankedSegment& y) {
    return nearerSegment(x, y);
  };
  if (deferred_.size() < kMaxDeferredSnapSegments) {
    deferred_.push_back(ranked);
    std::push_heap(deferred_.begin(), deferred_.end(), worse);
    return;
  }
  stats_.segmentsTruncated = 1;
  if (!nearerSegment(ranked, deferred_.front())) return;
  std::pop_heap(deferred_.begin(), deferred_.end(), worse);
  deferred_.back() = ranked;
  std::push_heap(deferred_.begin(), deferred_.end(), worse);
}

void SnapCollector::path(std::uint64_t entityId, std::uint64_t owner, std::span<const Vec2> points,
                         bool closed, const ClipStack* clip, std::span<const Vec2> vertices,
                         std::span<const Vec2> midpoints) {
  const std::size_t n = points.size();
  if (n == 0) return;
  // Only an unclipped ring of the drawing proper can offer tangents from the base point.
  if (closed && wants(ObjectSnapKind::Tangent) && params_.basePresent != 0 && n >= 8 &&
      !inPlaceEdit_ && clip == nullptr) {
    // The points are copied because tangents are worked out in finish, when the caller's span may
    // be gone.
    rings_.push_back({entityId, std::vector<Vec2>(points.begin(), points.end())});
  }
  if (wants(ObjectSnapKind::Endpoint)) {
    // Given vertices replace the path's points as endpoints, so the sample points of a curve need
    // not all become snaps. Given midpoints likewise suppress the chord midpoints below.
    for (const Vec2 p : vertices.empty() ? points : vertices)
      emit(ObjectSnapKind::Endpoint, entityId, p, owner, clip);
  }
  if (wants(ObjectSnapKind::Midpoint)) {
    for (const Vec2 p : midpoints)
      emit(ObjectSnapKind::Midpoint, entityId, p, owner, clip);
  }
  // Four points make 4 segments when closed, the last running from point 3 back to point 0, and 3
  // when open. A single open point has no segment but still offers its endpoint.
  const std::size_t segmentCount = closed ? n : n - 1;
  const auto count = static_cast<std::uint32_t>(n + (closed ? 1 : 0) - 1);
  const bool chordMidpoints = midpoints.empty() && wants(ObjectSnapKind::Midpoint);
  for (std::size_t i = 0; i < segmentCount; ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[i + 1 < n ? i + 1 : 0];
    if (chordMidpoints)
      emit(ObjectSnapKind::Midpoint, entityId, {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}, owner, clip);
    segment(entityId, owner, a, b, static_cast<std::uint32_t>(i), count, closed, clip);
  }
  if (closed && wants(ObjectSnapKind::Centre)) {
    // The centre is that of the bounding box, not the centroid: the triangle (0, 0), (4, 0), (0,
    // 2) gives (2, 1).
    const Aabb2 box = boxOf(points);
    if (box.isValid()) emit(ObjectSnapKind::Centre, entityId, centreOf(box), owner, clip);
  }
}

void SnapCollector::emitIntersections() {
  // When deferring, the segments sit in the other heap and their crossings are left to whoever
  // takes the deferred work.
  if (deferring_ || segments_.size() < 2) return;
  for (const ObjectSnapCandidate& crossing :
       finalizeObjectSnapCandidates(segments_, queryBox_, radius_, params_.cursor, 0)) {
    emit(ObjectSnapKind::Intersection, crossing.entityId, crossing.point, 0);
  }
}

void SnapCollector::emitTangents() {
  const Vec2 base = params_.basePoint;
  for (const Ring& ring : rings_) {
    const Vec2 c = centreOf(boxOf(ring.points));
    double sum = 0.0;
    for (const Vec2 p : ring.points)
      sum += distance(p, c);
    // The ring is taken as a circle about its box centre with the mean distance as radius. At
    // radius 10, a point more than 0.3 off rules the ring out.
    const double r = sum / static_cast<double>(ring.points.size());
    if (!(r >= kMinRingRadius)) continue;
    double largestDeviation = 0.0;
    for (const Vec2 p : ring.points)
      largestDeviation = std::max(largestDeviation, std::fabs(distance(p, c) - r));
    if (!(largestDeviation / r <= kRingRoundness)) continue;
    const Vec2 d = base - c;
    const double k = lengthSquared(d);
    if (!(k > r * r * 1.000000000001)) continue;  // the base lies on or inside the circle
    // The foot is where the chord between both tangent points crosses the line from centre to
    // base. For r = 3 and a base 5 to the right of the centre, t = 0.36 and s = 0.48, giving (1.8,
    // 2.4) and (1.8, -2.4) relative to the centre.
    const double t = r * r / k;
    const double s = std::sqrt(k - r * r) * r / k;
    const Vec2 foot = c + d * t;
    const Vec2 across{-d.y, d.x};
    emit(ObjectSnapKind::Tangent, ring.entityId, foot + across * s, 0);
    emit(ObjectSnapKind::Tangent, ring.entityId, foot - across * s, 0);
  }
}

void SnapCollector::handOverDeferred() {
  if (!deferring_) {
    stats_.segmentCount = segments_.size();
    return;
  }
  ObjectSnapDeferredWork& work = *params_.deferredWork;
  // The work object belongs to the caller and may hold an earlier list.
  work.segments.clear();
  work.segments.reserve(deferred_.size());
  // Must order exactly as the comparator in handleSegment that built the heap, or the pops would
  // not deliver the worst entry.
  const auto worse = [](const RankedSegment& x, const RankedSegment& y) {
    return nearerSegment(x, y);
  };
  // Taken off the heap worst first.
  while (!deferred_.empty()) {
    std::pop_heap(deferred_.begin(), deferred_.end(), worse);
    work.segments.push_back(deferred_.back().segment);
    deferred_.pop_back();
  }
  work.segmentsTruncated = stats_.segmentsTruncated;
  work.queryBox = queryBox_;
  work.cellSize = radius_;
  stats_.segmentCount = work.segments.size();
}

std::vector<ObjectSnapCandidate> SnapCollector::finish() {
  // Both steps emit candidates, so they run before the result is copied. They would add the same
  // points again on a second call, so finish is meant to be called once per collector.
  emitIntersections();
  emitTangents();
  handOverDeferred();
  std::vector<ObjectSnapCandidate> result;
  // Without a limit the result is grouped by kind in this fixed order, each group in order of
  // arrival and not sorted by distance.
  if (params_.limit == 0) {
    for (const ObjectSnapKind kind :
         {ObjectSnapKind::Endpoint, ObjectSnapKind::Intersection, ObjectSnapKind::Midpoint,
          ObjectSnapKind::Centre, ObjectSnapKind::Perpendicular, ObjectSnapKind::Tangent}) {
      const std::vector<ObjectSnapCandidate>& list = byKind_[static_cast<int>(kind)];
      result.insert(result.end(), list.begin(), list.end());
    }
  } else {
    // The heap guarantees only its front, so it is sorted here to return the nearest candidate
    // first.
    std::stable_sort(nearest_.begin(), nearest_.end(),
                     [](const Ranked& a, const Ranked& b) { return nearerCandidate(a, b); });
    result.reserve(nearest_.size());
    for (const Ranked& ranked : nearest_)
      result.push_back(ranked.candidate);
  }
  stats_.finalCount = result.size();
  // Copied last, after the segment and final counts have been filled in.
  if (params_.statistics != nullptr) *params_.statistics = stats_;
  return result;
}

}  // namespace kv::snap_internal
