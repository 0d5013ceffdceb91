// Crossing tests, placed bounds and selection member bounds of native entities.
#include "commands/selection/entity_area_tests.h"

#include <algorithm>
#include <array>
#include <vector>

#include "commands/selection/block_content_walks.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/entity_shapes.h"
#include "core/clip/ring_contains_point.h"
#include "core/geometry/segment_box_touch.h"
#include "core/polygon/ray_box_clip.h"
#include "document/document.h"

namespace kv {
namespace {

using selection_internal::dimensionSegments;
using selection_internal::editedEntityComponent;
using selection_internal::isHiddenWipeout;
using selection_internal::textRectangle;

// Room for the visible pieces of one segment in an ordinary clip nest.
constexpr std::size_t kReservedPieces = 8;

// Tests the path segment by segment and stops at the first visible touch. The caller's pieces
// vector is scratch space, shared so that each segment does not allocate its own.
bool pathTouchesBox(GeometryStore& store, std::uint64_t id, const Aabb2& box,
                    const AffineFunction2D& placement, const ClipStack* clip,
                    std::vector<ClipSegment>& pieces) {
  const PathRecord* path = store.pathRecord(id);
  if (path == nullptr) return false;
  const std::span<const Vec2> points = store.pathPoints(id);
  const std::size_t n = points.size();
  for (std::size_t i = 1; i < n; ++i) {
    if (clippedSegmentTouchesBox(placement, box, clip, points[i - 1], points[i], pieces))
      return true;
  }
  // The closing segment needs three points; with two it would only retrace the segment already
  // tested.
  return path->closed != 0 && n >= 3 &&
         clippedSegmentTouchesBox(placement, box, clip, points[n - 1], points[0], pieces);
}

// Tests the ring edges first, then whether the box lies inside. The rings are placed up front
// because both steps work in world coordinates.
bool surfaceTouchesBox(GeometryStore& store, std::uint64_t id, const Aabb2& box,
                       const AffineFunction2D& placement, const ClipStack* clip,
                       std::vector<ClipSegment>& pieces) {
  std::vector<std::vector<Vec2>> rings;
  const std::uint32_t loopCount = store.surfaceLoopCount(id);
  for (std::uint32_t loop = 0; loop < loopCount; ++loop) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, loop);
    if (points.size() < 3) continue;
    std::vector<Vec2>& ring = rings.emplace_back();
    ring.reserve(points.size());
    for (const Vec2 p : points)
      ring.push_back(placement.apply(p));
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = ring[i];
      // The modulo closes the ring: with four points, i = 3 joins ring[3] back to ring[0].
      const Vec2 b = ring[(i + 1) % n];
      if (!segmentTouchesBox(a, b, box)) continue;
      if (!isClipActive(clip)) return true;
      // Under a clip, touching the box is not enough, since the touching part may be hidden. An
      // edge from x = 0 to 10 meets a box spanning 6 to 8, but if only 0 to 5 is visible, its
      // piece misses the box.
      clip->visibleIntervals(a, b, pieces);
      for (const ClipSegment& piece : pieces) {
        if (segmentTouchesBox(piece[0], piece[1], box)) return true;
      }
    }
  }
  // Reached when no visible edge touches the box, which may still lie wholly inside the surface;
  // the corners decide that. Rings under three points were left out above.
  return boxCornerInRings(box, rings, clip);
}

bool textTouchesBox(GeometryStore& store, std::uint64_t id, const Aabb2& box,
                    const AffineFunction2D& placement, const ClipStack* clip,
                    std::vector<ClipSegment>& pieces) {
  const TextRecord* text = store.textRecord(id);
  if (text == nullptr) return false;
  const std::array<Vec2, 4> corners = textRectangle(*text);
  // The corners are passed unplaced because clippedSegmentTouchesBox applies the placement itself;
  // the containment test below needs them placed.
  for (std::size_t i = 0; i < 4; ++i) {
    if (clippedSegmentTouchesBox(placement, box, clip, corners[i], corners[(i + 1) % 4], pieces))
      return true;
  }
  std::array<Vec2, 4> placed;
  for (std::size_t i = 0; i < 4; ++i)
    placed[i] = placement.apply(corners[i]);
  // Listed row by row, not around the outline; they are used as separate points only and must not
  // be passed on as a ring.
  const std::array<Vec2, 4> boxCorners{Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY},
                                       Vec2{box.minX, box.maxY}, Vec2{box.maxX, box.maxY}};
  // All four corners are tried, because under a clip one may be hidden while another is visible
  // inside the text.
  for (const Vec2 corner : boxCorners) {
    if (!ringContainsPoint(corner, placed)) continue;
    if (!isClipActive(clip) || clip->containsPoint(corner)) return true;
  }
  return false;
}

// Boxed kinds keep their placed bounds, cut down to the keep-inside clips in force.
Aabb2 clippedBoxBounds(const Aabb2& stored, const AffineFunction2D& placement,
                       const ClipStack* clip) {
  Aabb2 box = transformBox(stored, placement);
  if (!box.isValid() || !isClipActive(clip)) return box;
  if (!clip->boxMayBeVisible(box)) return Aabb2::empty();
  for (const PreparedClipEntry& entry : clip->entries) {
    // An inverted entry does not confine content to its bounds, so it cannot narrow the box.
    if (entry.inverted != 0 || !entry.bounds.isValid()) continue;
    // Intersects the two boxes. An x range of 0 to 10 cut by 4 to 20 gives 4 to 10; cut by 12 to
    // 20 it gives a minimum of 12 above a maximum of 10, which the check below turns into an empty
    // box. Only the clip's bounds are used, so the result may exceed what is really visible.
    box = {std::max(box.minX, entry.bounds.minX), std::max(box.minY, entry.bounds.minY),
           std::min(box.maxX, entry.bounds.maxX), std::min(box.maxY, entry.bounds.maxY)};
    if (!box.isValid()) return Aabb2::empty();
  }
  return box;
}

}  // namespace

// Rejects what cannot touch before any geometry is read, then hands over to the test for the
// entity's kind. A record that is missing counts as not touching.
bool entityTouchesBox(Document& document, std::uint64_t id, const Aabb2& box,
                      const AffineFunction2D& placement, const ClipStack* clip) {
  GeometryStore& store = document.store;
  // One id lookup for the kind; only surfaces can be hidden wipeouts.
  const auto kind = static_cast<EntityKind>(store.entityKind(id));
  if (kind == EntityKind::kAbsent || !box.isValid()) return false;
  if (kind == EntityKind::kSurface && isHiddenWipeout(store, id)) return false;
  // If the clips hide the whole query box, nothing inside it can be visible, whatever the entity.
  if (isClipActive(clip) && !clip->boxMayBeVisible(box)) return false;
  std::vector<ClipSegment> pieces;
  if (isClipActive(clip)) pieces.reserve(kReservedPieces);
  switch (kind) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(id);
      if (!line) return false;
      // For a plain line, b is the end point; for a ray it is a direction, hence applyLinear
      // below, which leaves out the translation.
      if (line->isRay == 0)
        return clippedSegmentTouchesBox(placement, box, clip, line->a, line->b, pieces);
      // The clip stack is not applied to rays: they reach beyond any boundary.
      Vec2 entry;
      // clipRayToBox requires both outputs, but only its return value matters here.
      Vec2 exit;
      return clipRayToBox(placement.apply(line->a), placement.applyLinear(line->b), box, entry,
                          exit);
    }
    case EntityKind::kPoint: {
      const std::optional<PointRecord> record = store.findPoint(id);
      if (!record) return false;
      const Vec2 p = placement.apply(record->position);
      // The comparisons include the edges, so a point exactly on the border of the box touches it.
      const bool inBox = p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
      return inBox && (!isClipActive(clip) || clip->containsPoint(p));
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      return pathTouchesBox(store, id, box, placement, clip, pieces);
    case EntityKind::kDimension:
      for (const auto& [a, b] : dimensionSegments(store, id)) {
        if (clippedSegmentTouchesBox(placement, box, clip, a, b, pieces)) return true;
      }
      return false;
    case EntityKind::kSurface:
      return surfaceTouchesBox(store, id, box, placement, clip, pieces);
    case EntityKind::kText:
      return textTouchesBox(store, id, box, placement, clip, pieces);
    default:
      return false;
  }
}

// Segment kinds gather the bounds of their visible pieces, so their box follows the clip closely.
// Rays, texts, surfaces and other kinds go through clippedBoxBounds, which is coarser. The bounds
// start empty and stay so when a record is missing or everything is clipped away.
Aabb2 placedEntityBounds(Document& document, std::uint64_t id, const AffineFunction2D& placement,
                         const ClipStack* clip) {
  GeometryStore& store = document.store;
  Aabb2 bounds;
  std::vector<ClipSegment> pieces;
  if (isClipActive(clip)) pieces.reserve(kReservedPieces);
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(id);
      if (!line) return bounds;
      // A ray has no second end point to make a segment of, so its stored box is placed and cut
      // instead.
      if (line->isRay != 0) return clippedBoxBounds(store.entityBounds(id), placement, clip);
      clippedSegmentBounds(placement, clip, bounds, line->a, line->b, pieces);
      return bounds;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(id);
      if (path == nullptr) return bounds;
      const std::span<const Vec2> points = store.pathPoints(id);
      const std::size_t n = points.size();
      for (std::size_t i = 1; i < n; ++i)
        clippedSegmentBounds(placement, clip, bounds, points[i - 1], points[i], pieces);
      if (path->closed != 0 && n > 2)
        clippedSegmentBounds(placement, clip, bounds, points[n - 1], points[0], pieces);
      return bounds;
    }
    case EntityKind::kPoint: {
      const std::optional<PointRecord> record = store.findPoint(id);
      if (!record) return bounds;
      const Vec2 p = placement.apply(record->position);
      // A point is either wholly visible or wholly hidden; a hidden one leaves the bounds empty.
      if (!isClipActive(clip) || clip->containsPoint(p)) bounds.expand(p);
      return bounds;
    }
    case EntityKind::kDimension:
      for (const auto& [a, b] : dimensionSegments(store, id))
        clippedSegmentBounds(placement, clip, bounds, a, b, pieces);
      return bounds;
    default:
      return clippedBoxBounds(store.entityBounds(id), placement, clip);
  }
}

Aabb2 selectionMemberBounds(Document& document, const PickHit& member) {
  if (member.isInstance()) {
    // An instance outside the working scope contributes nothing, even if its content is shown.
    if (!document.isInWorkingScope(member.instanceId)) return Aabb2::empty();
    return blockContentExtent(document, member.instanceId);
  }
  const std::uint64_t id = member.entityId;
  const std::uint64_t editInstance = document.activeBlockEditInstance();
  // This must come before the visibility test, which would drop hidden components. The stored
  // bounds are in the block's own coordinates, so the instance's world transform places them;
  // entities that are not components of the edited block fall through to the ordinary case.
  if (editInstance != 0 && editedEntityComponent(document, editInstance, id) != nullptr) {
    // Components of the block being edited are shown through their instance, hidden or not.
    return transformBox(document.store.entityBounds(id),
                        document.blocks.instanceWorldTransform(editInstance));
  }
  if (!document.isEntityVisible(id)) return Aabb2::empty();
  return document.store.entityBounds(id);
}

}  // namespace kv
