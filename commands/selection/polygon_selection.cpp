/*
 * Narrows a box selection down to what a polygon touches. selectByPolygon checks the polygon,
 * takes the crossing selection of its bounding box as the set to filter, then erases the entities
 * and instances that fail their polygon test. entityTouchesPolygon first places the stored
 * geometry with polygonPlacement, so polygon and geometry are compared in the same coordinates.
 */
#include "commands/selection/polygon_selection.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "commands/selection/area_selection.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/entity_shapes.h"
#include "core/dimension/dimension_geometry.h"
#include "core/polygon/ray_box_clip.h"
#include "document/document.h"

namespace kv {
namespace {

Aabb2 polygonBounds(std::span<const Vec2> polygon) {
  Aabb2 bounds;
  for (const Vec2& p : polygon)
    bounds.expand(p);
  return bounds;
}

// Four points give three segments, and a closed path adds the one from the fourth back to the
// first. An empty path touches nothing.
bool placedPathTouches(std::span<const Vec2> polygon, const AffineFunction2D& placement,
                       std::span<const Vec2> points, bool closed) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (polygonTouchesSegment(polygon, placement.apply(points[i - 1]), placement.apply(points[i])))
      return true;
  }
  return closed && !points.empty() &&
         polygonTouchesSegment(polygon, placement.apply(points.back()),
                               placement.apply(points.front()));
}

// The half-line can meet the polygon only within its bounding box, so the cut piece decides.
bool halfLineTouches(std::span<const Vec2> polygon, Vec2 base, Vec2 direction) {
  Vec2 entry;
  Vec2 exit;
  // For a half-line from (0,0) along (1,0) and a box spanning x 5 to 9 and y -1 to 1, the piece
  // tested runs from (5,0) to (9,0).
  if (!clipRayToBox(base, direction, polygonBounds(polygon), entry, exit)) return false;
  return polygonTouchesSegment(polygon, entry, exit);
}

// Takes block coordinates through the component's placement and then the edited instance's.
// Outside a block edit, or for an entity that is not a component of that block, the result is the
// identity.
AffineFunction2D polygonPlacement(const Document& document, std::uint64_t id) {
  const std::uint64_t editInstance = document.activeBlockEditInstance();
  if (editInstance == 0) return {};
  const BlockComponent* component =
      selection_internal::editedEntityComponent(document, editInstance, id);
  if (component == nullptr) return {};
  return AffineFunction2D::compose(document.blocks.instanceWorldTransform(editInstance),
                                   component->placement);
}

}  // namespace

bool entityTouchesPolygon(const Document& document, std::uint64_t id,
                          std::span<const Vec2> polygon) {
  const GeometryStore& store = document.store;
  const AffineFunction2D placement = polygonPlacement(document, id);
  if (const std::optional<LineRecord> line = store.findLine(id)) {
    // For a ray, b is a direction, so it takes just the linear part of the placement. A shift by
    // (10,0) would otherwise turn (0,1) into (10,1).
    if (line->isRay != 0)
      return halfLineTouches(polygon, placement.apply(line->a), placement.applyLinear(line->b));
    return polygonTouchesSegment(polygon, placement.apply(line->a), placement.apply(line->b));
  }
  if (const PathRecord* path = store.pathRecord(id)) {
    return placedPathTouches(polygon, placement, store.pathPoints(id), path->closed != 0);
  }
  if (const std::optional<DimensionRecord> record = store.findDimension(id)) {
    const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
    if (!geometry) return false;
    for (const auto& [a, b] : geometry->segments) {
      if (polygonTouchesSegment(polygon, placement.apply(a), placement.apply(b))) return true;
    }
    // When no dimension line touches, the text still counts, by its anchor point alone.
    return polygonContainsPoint(polygon, placement.apply(geometry->textAnchor));
  }
  if (const std::optional<PointRecord> point = store.findPoint(id))
    return polygonContainsPoint(polygon, placement.apply(point->position));
  if (const TextRecord* text = store.textRecord(id))
    return polygonContainsPoint(polygon, placement.apply(text->position));
  // An entity that matched no kind above is tried as a surface; with no loops it falls through to
  // false.
  const std::uint32_t loops = store.surfaceLoopCount(id);
  for (std::uint32_t loop = 0; loop < loops; ++loop) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, loop);
    // Each loop is tested as a closed outline; a loop of one point has no segment and is skipped.
    if (points.size() >= 2 && placedPathTouches(polygon, placement, points, true)) return true;
  }
  return false;
}

BoundsSelection selectByPolygon(Document& document, std::span<const Vec2> polygon) {
  if (!isValidSelectionPolygon(polygon)) return {};
  // The last argument asks for a crossing selection, since a window would lose entities that are
  // partly outside the box.
  BoundsSelection result = selectByBounds(document, polygonBounds(polygon), true);
  // The result keeps its own copy, because the span belongs to the caller.
  result.polygon = std::vector<Vec2>(polygon.begin(), polygon.end());
  std::erase_if(result.entityIds,
                [&](std::uint64_t id) { return !entityTouchesPolygon(document, id, polygon); });
  std::erase_if(result.instanceIds, [&](std::uint64_t id) {
    // The insertion point is the block origin in world coordinates: an instance shifted by (3,4)
    // is tested at (3,4).
    const Vec2 insertion = document.blocks.instanceWorldTransform(id).apply(Vec2{0, 0});
    return !polygonContainsPoint(polygon, insertion);
  });
  return result;
}

}  // namespace kv
