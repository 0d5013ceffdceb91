// Pick distances of native entities and the canvas pick.
#include "commands/selection/entity_pick.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "commands/selection/block_space_pick.h"
#include "commands/selection/canvas_pick_visitor.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/entity_shapes.h"
#include "core/geometry/segment_distance.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "document/document.h"

namespace kv {
namespace {

using selection_internal::dimensionSegments;
using selection_internal::growsOver;
using selection_internal::halfLineDistance;
using selection_internal::isHiddenWipeout;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this the canvas pick box would vanish.
constexpr double kMinPickTolerance = 1e-12;
// Room for the visible pieces of one segment in an ordinary clip nest.
constexpr std::size_t kReservedPickPieces = 8;

// The distance to the kinds measured along their geometry (lines, rays, paths, points and
// dimensions), placed and clipped; nothing for the kinds measured by their bounds and for
// records that are missing.
std::optional<double> geometryDistance(GeometryStore& store, EntityKind kind, std::uint64_t id,
                                       Vec2 point, double tolerance,
                                       const AffineFunction2D& placement, const ClipStack* clip) {
  std::vector<ClipSegment> pieces;
  if (isClipActive(clip)) pieces.reserve(kReservedPickPieces);
  switch (kind) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(id);
      if (!line) return std::nullopt;
      if (line->isRay == 0)
        return clippedSegmentDistance(placement, clip, point, line->a, line->b, pieces);
      const Vec2 base = placement.apply(line->a);
      const Vec2 direction = placement.applyLinear(line->b);
      if (!isClipActive(clip)) return halfLineDistance(point, base, direction);
      const Aabb2 pickBox = pickBoxAround(point, tolerance);
      Vec2 entry;
      Vec2 exit;
      if (!clipRayToBox(base, direction, pickBox, entry, exit)) return kInfinity;
      return clippedSegmentDistance(AffineFunction2D{}, clip, point, entry, exit, pieces);
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(id);
      if (path == nullptr) return std::nullopt;
      if (polylineHasWidth(path->vertices)) return widePolylineDistance(*path, point, placement);
      const std::span<const Vec2> points = store.pathPoints(id);
      const std::size_t n = points.size();
      double best = kInfinity;
      for (std::size_t i = 1; i < n; ++i) {
        best = std::min(
            best, clippedSegmentDistance(placement, clip, point, points[i - 1], points[i], pieces));
      }
      if (path->closed != 0 && n > 2) {
        best = std::min(
            best, clippedSegmentDistance(placement, clip, point, points[n - 1], points[0], pieces));
      }
      return best;
    }
    case EntityKind::kPoint: {
      const std::optional<PointRecord> record = store.findPoint(id);
      if (!record) return std::nullopt;
      const Vec2 placed = placement.apply(record->position);
      if (isClipActive(clip) && !clip->containsPoint(placed)) return kInfinity;
      return distance(point, placed);
    }
    case EntityKind::kDimension: {
      double best = kInfinity;
      for (const auto& [a, b] : dimensionSegments(store, id))
        best = std::min(best, clippedSegmentDistance(placement, clip, point, a, b, pieces));
      return best;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

double entityPickDistance(Document& document, std::uint64_t id, Vec2 point, double tolerance) {
  GeometryStore& store = document.store;
  const auto kind = static_cast<EntityKind>(store.entityKind(id));
  if (kind == EntityKind::kSurface && isHiddenWipeout(store, id)) return kInfinity;
  if (const std::optional<double> d =
          geometryDistance(store, kind, id, point, tolerance, AffineFunction2D{}, nullptr)) {
    return *d;
  }
  const Aabb2 bounds = store.entityBounds(id);
  if (!growsOver(bounds, tolerance, point)) return kInfinity;
  if (kind == EntityKind::kText || kind == EntityKind::kSurface) return 0.0;
  return distance(point, {(bounds.minX + bounds.maxX) * 0.5, (bounds.minY + bounds.maxY) * 0.5});
}

double placedEntityPickDistance(Document& document, std::uint64_t id, Vec2 point, double tolerance,
                                const AffineFunction2D& placement, const ClipStack* clip) {
  GeometryStore& store = document.store;
  const auto kind = static_cast<EntityKind>(store.entityKind(id));
  if (kind == EntityKind::kSurface && isHiddenWipeout(store, id)) return kInfinity;
  if (const std::optional<double> d =
          geometryDistance(store, kind, id, point, tolerance, placement, clip)) {
    return *d;
  }
  const Aabb2 placed = transformBox(store.entityBounds(id), placement);
  if (!growsOver(placed, tolerance, point)) return kInfinity;
  if (!isClipActive(clip)) return 0.0;
  return clip->boxMayBeVisible(placed) && clip->containsPoint(point) ? 0.0 : kInfinity;
}

std::optional<std::uint64_t> nearestCanvasEntity(Document& document, Vec2 point, double tolerance) {
  if (document.editScopeRoot != 0) return std::nullopt;
  const double tol = std::max(tolerance, kMinPickTolerance);
  std::vector<std::uint64_t> candidates;
  document.store.queryEntitiesInBounds(pickBoxAround(point, tol), candidates);
  std::optional<std::uint64_t> best;
  double bestDistance = kInfinity;
  for (const std::uint64_t id : candidates) {
    // Covers hidden wipeouts, content-only styles, layers off or frozen and the working set.
    if (!document.isEntitySelectable(id)) continue;
    const double d = entityPickDistance(document, id, point, tol);
    if (d <= tol && d < bestDistance) {
      bestDistance = d;
      best = id;
    }
  }
  return best;
}

std::uint64_t nearestPickableEntity(Document& document, Vec2 point, double tolerance) {
  GeometryStore& store = document.store;
  // Candidates arrive in two ascending runs; the visitor settles ties by id, not by order.
  ui::CanvasPickVisitor visitor(point, tolerance);
  std::vector<std::uint64_t> candidates;
  store.queryEntitiesInBounds(pickBoxAround(point, tolerance), candidates);
  for (const std::uint64_t id : candidates) {
    if (!document.isEntityVisible(id)) continue;
    switch (store.entityTraits(id).kind) {
      case EntityKind::kLine: {
        const std::optional<LineRecord> line = store.findLine(id);
        if (!line) break;
        // A ray stores its direction where a line stores its end.
        visitor.visitDistance(id, line->isRay != 0 ? halfLineDistance(point, line->a, line->b)
                                                   : pointSegmentDistance(point, line->a, line->b));
        break;
      }
      case EntityKind::kPolyline:
      case EntityKind::kCurve: {
        const PathRecord* path = store.pathRecord(id);
        if (path != nullptr) visitor.visitPoints(id, store.pathPoints(id), path->closed);
        break;
      }
      case EntityKind::kSurface:
        for (std::uint32_t loop = 0; loop < store.surfaceLoopCount(id); ++loop)
          visitor.visitPoints(id, store.surfaceLoopPoints(id, loop), true);
        break;
      case EntityKind::kPoint:
        if (const std::optional<PointRecord> record = store.findPoint(id))
          visitor.visitDistance(id, distance(point, record->position));
        break;
      case EntityKind::kText:
        if (const Aabb2 box = store.computeEntityBounds(id); box.isValid()) {
          const Vec2 nearest{std::clamp(point.x, box.minX, box.maxX),
                             std::clamp(point.y, box.minY, box.maxY)};
          visitor.visitDistance(id, distance(point, nearest));
        }
        break;
      default:
        // Dimensions are measured below; other kinds have nothing to measure.
        break;
    }
  }
  // A dimension is measured to the segment between its first two definition points, which its
  // bounds (made from the drawn geometry, extension gaps included) need not contain, so the
  // spatial query cannot vouch for it; the dimension records are few and read directly.
  constexpr auto kDimension = static_cast<std::uint8_t>(EntityKind::kDimension);
  for (const DimensionRecord& dimension : store.dimensions) {
    if (dimension.alive == 0) continue;
    const double d = pointSegmentDistance(point, dimension.p1, dimension.p2);
    if (visitor.improves(dimension.id, d) && store.entityKind(dimension.id) == kDimension &&
        document.isEntityVisible(dimension.id))
      visitor.visitDistance(dimension.id, d);
  }
  return visitor.result();
}

}  // namespace kv
