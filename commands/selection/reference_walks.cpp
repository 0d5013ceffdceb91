// Pick distance, bounds and crossing of referenced content through placements, clips and the
// placements nested in the referenced drawings.
#include "commands/selection/reference_walks.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "commands/selection/entity_area_tests.h"
#include "commands/selection/entity_pick.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/selection_scope.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

using selection_internal::forEachPlacementCopy;
using selection_internal::forEachPlacementCopyMeeting;
using selection_internal::isContentShown;
using selection_internal::placementCopyBox;

// The starting value for each minimum; it exceeds any finite tolerance, so callers read it as a
// miss.
constexpr double kNoReferenceHit = std::numeric_limits<double>::infinity();

// Null stands for no clipping. The pointer refers to the caller's stack, which must stay alive
// while it is used.
const ClipStack* activeOrNull(const ClipStack& stack) {
  return stack.entries.empty() ? nullptr : &stack;
}

bool isOnPath(const std::vector<std::uint64_t>& ancestry, std::uint64_t sourceId) {
  return std::find(ancestry.begin(), ancestry.end(), sourceId) != ancestry.end();
}

// A nested placement the walks enter: shown, naming a loaded source that is not on the path.
std::shared_ptr<Document> enterableSource(const XrefContentFrame& frame,
                                          const XrefPlacement& placement) {
  // The path check stops drawings that refer to each other from being walked in circles: with A
  // and B on the path, a placement of A inside B is refused. The same source may still be entered
  // on separate branches.
  if (placement.enabled == 0 || placement.source == 0 || isOnPath(frame.ancestry, placement.source))
    return nullptr;
  return frame.registry.sourceDocument(placement.source);
}

// What a copy of the nested placement can be hit by, in its source's coordinates.
Aabb2 nestedCopyBox(XrefContentFrame& frame, const XrefPlacement& placement, Document& source) {
  return placementCopyBox(frame.registry, placement, &source, frame.boxes);
}

// Builds a fresh list, so sibling copies do not see each other's clips. The entry points at the
// placement's boundary and carries the copy's transform, which puts the clip where that copy lies.
std::vector<ClipStackEntry> withCopyClip(const std::vector<ClipStackEntry>& entries,
                                         const XrefPlacement& placement,
                                         const AffineFunction2D& copy) {
  std::vector<ClipStackEntry> result = entries;
  if (placement.clip.isActive()) result.push_back({&placement.clip, copy, placement.id});
  return result;
}

// Gives the nested content its own transform, clips and depth, while registry, path and box memo
// stay shared with the parent. It does not put the source on the path; the caller does that around
// the walk.
XrefContentFrame nestedFrame(XrefContentFrame& frame, Document& source,
                             const XrefPlacement& placement, const AffineFunction2D& copy) {
  return {frame.registry,
          source,
          placement.source,
          copy,
          withCopyClip(frame.entries, placement, copy),
          placement.overlay == 0,
          frame.ancestry,
          frame.depth + 1,
          frame.boxes};
}

// The box where the keep-inside clips in force all overlap; content outside it shows nothing.
// Invalid when they do not overlap; nullopt when no such clip is in force.
std::optional<Aabb2> keepInsideBox(const ClipStack& stack) {
  std::optional<Aabb2> box;
  for (const PreparedClipEntry& entry : stack.entries) {
    // An inverted clip does not confine what is shown to its bounds, so it cannot shrink the box.
    if (entry.inverted != 0 || !entry.bounds.isValid()) continue;
    if (!box) {
      box = entry.bounds;
      continue;
    }
    // Keeps the overlap. Spans 0 to 10 and 6 to 15 leave 6 to 10, while 0 to 4 and 6 to 15 give a
    // minimum of 6 above a maximum of 4, which is invalid and stays so whatever follows.
    box = Aabb2{std::max(box->minX, entry.bounds.minX), std::max(box->minY, entry.bounds.minY),
                std::min(box->maxX, entry.bounds.maxX), std::min(box->maxY, entry.bounds.maxY)};
  }
  return box;
}

// The union of the nested placement's copies. Without outer clips the copies are one content
// shifted by the spacings, so the first copy is measured and moved to the array's corners;
// under outer clips only copies that can meet the kept area are measured.
Aabb2 nestedArrayBounds(XrefContentFrame& frame, Document& source, const XrefPlacement& placement) {
  Aabb2 result;
  const auto unite = [&](const AffineFunction2D& copy) {
    XrefContentFrame inner = nestedFrame(frame, source, placement, copy);
    // The nested source is on the path just while its own content is measured.
    frame.ancestry.push_back(placement.source);
    result.include(xrefContentBounds(inner));
    frame.ancestry.pop_back();
    return true;
  };
  if (frame.entries.empty()) {
    // Each copy moves its own clip along with its content.
    unite(AffineFunction2D::compose(frame.transform, placement.transform));
    // If the first copy shows nothing, its shifted twins show nothing either.
    if (!result.isValid()) return result;
    // A stored count of 0 is taken as 1. Subtracting one gives the steps to the last column: 4
    // columns make 3 steps, so a spacing of 5 moves the last copy by 15.
    const double columns = std::max<std::uint16_t>(placement.columnCount, 1) - 1;
    const double rows = std::max<std::uint16_t>(placement.rowCount, 1) - 1;
    // Spacings are vectors, so they pass through the linear part of the transform without its
    // shift.
    const Vec2 column = frame.transform.applyLinear(placement.columnSpacing) * columns;
    const Vec2 row = frame.transform.applyLinear(placement.rowSpacing) * rows;
    const Aabb2 first = result;
    // The three remaining corners are enough, because the copies between them cannot reach beyond
    // the corner copies, even with negative or slanted spacings. A first box from 0 to 2 with a
    // column offset of 15 grows to 0 to 17.
    for (const Vec2 offset : {column, row, column + row}) {
      result.include({first.minX + offset.x, first.minY + offset.y, first.maxX + offset.x,
                      first.maxY + offset.y});
    }
    return result;
  }
  if (const std::optional<Aabb2> kept = keepInsideBox(buildClipStack(frame.entries))) {
    forEachPlacementCopyMeeting(placement, frame.transform, nestedCopyBox(frame, placement, source),
                                *kept, unite);
  } else {
    // With no keep-inside box there is nothing to cull by, so all copies are measured.
    forEachPlacementCopy(placement, frame.transform, unite);
  }
  return result;
}

// The frame's entries followed by the leaf's own, placed by the frame.
ClipStack leafClipStack(std::span<const ClipStackEntry> entries, const BlockLeaf& item,
                        const AffineFunction2D& transform) {
  return buildClipStack(appendPlacedClipEntries(
      entries, std::span<const ClipStackEntry>(item.clipStack, item.clipCount), transform));
}

}  // namespace

// The outer entries are copied unchanged because they are already placed; the inner ones are still
// relative to the content and are composed with the transform.
std::vector<ClipStackEntry> appendPlacedClipEntries(std::span<const ClipStackEntry> outer,
                                                    std::span<const ClipStackEntry> inner,
                                                    const AffineFunction2D& transform) {
  std::vector<ClipStackEntry> result(outer.begin(), outer.end());
  for (const ClipStackEntry& entry : inner) {
    // An entry without a boundary clips nothing and is left out.
    if (entry.boundary == nullptr) continue;
    result.push_back(
        {entry.boundary, AffineFunction2D::compose(transform, entry.placement), entry.ownerId});
  }
  return result;
}

// Folds one block leaf into the running minimum. The leaf's placement is relative to its source,
// so it is composed with the frame's transform, while the point stays in the coordinates of the
// drawing being picked.
void xrefLeafPickDistance(XrefLeafPickState& state, const BlockLeaf& item) {
  if (!isContentShown(state.source, item.entityId)) return;
  const ClipStack stack = leafClipStack(state.entries, item, state.transform);
  state.minimum =
      std::min(state.minimum,
               placedEntityPickDistance(state.source, item.entityId, state.point, state.tolerance,
                                        AffineFunction2D::compose(state.transform, item.placement),
                                        activeOrNull(stack)));
}

void xrefLeafBounds(XrefLeafBoundsState& state, const BlockLeaf& item) {
  if (!isContentShown(state.source, item.entityId)) return;
  const ClipStack stack = leafClipStack(state.entries, item, state.transform);
  const Aabb2 placed = placedEntityBounds(
      state.source, item.entityId, AffineFunction2D::compose(state.transform, item.placement),
      activeOrNull(stack));
  // Invalid bounds mean that nothing of the leaf can be measured, so it must not stretch the
  // union.
  if (placed.isValid()) state.bounds.include(placed);
}

void xrefLeafTouchesBox(XrefLeafTouchState& state, const BlockLeaf& item) {
  // The walk calls this for each leaf it meets even after a hit, so later leaves return here
  // without being tested.
  if (state.found || !isContentShown(state.source, item.entityId)) return;
  const ClipStack stack = leafClipStack(state.entries, item, state.transform);
  state.found = entityTouchesBox(state.source, item.entityId, state.box,
                                 AffineFunction2D::compose(state.transform, item.placement),
                                 activeOrNull(stack));
}

// Takes the least distance over the source's own entities, its block leaves and its nested
// placements. Point and tolerance keep the outermost drawing's coordinates at all depths; only the
// index queries use the source's own.
double xrefContentPickDistance(XrefContentFrame& frame, Vec2 point, double tolerance) {
  // A frame exactly at the limit is still walked; the one below it is not.
  if (frame.depth > kMaxXrefWalkDepth) return kNoReferenceHit;
  const Aabb2 pickBox = pickBoxAround(point, tolerance);
  const ClipStack stack = buildClipStack(frame.entries);
  if (!stack.entries.empty() && pickBox.isValid()) {
    for (const PreparedClipEntry& entry : stack.entries) {
      // Content must lie inside each keep-inside clip, so one that misses the pick box rules out
      // the whole frame, nested placements included. An inverted clip allows no such conclusion.
      if (entry.inverted == 0 && entry.bounds.isValid() && !entry.bounds.intersects(pickBox))
        return kNoReferenceHit;
    }
  }
  // Brings the pick box into source coordinates for the spatial searches. Under a scale of 2, a
  // box from 10 to 12 becomes 5 to 6.
  const Aabb2 local = inverseTransformBox(pickBox, frame.transform);
  if (!local.isValid()) return kNoReferenceHit;
  Document& source = frame.source;
  double result = kNoReferenceHit;
  std::vector<std::uint64_t> candidates;
  source.store.queryEntitiesInBounds(local, candidates);
  for (const std::uint64_t id : candidates) {
    if (!source.isEntitySelectable(id)) continue;
    result = std::min(result, placedEntityPickDistance(source, id, point, tolerance,
                                                       frame.transform, activeOrNull(stack)));
  }
  // Starts from the entities' result, so leaves.minimum covers both once the walk is done.
  XrefLeafPickState leaves{source, frame.entries, frame.transform, result, point, tolerance};
  walkCulledBlockLeaves(source.blocks, {local, 0.0},
                        [&leaves](const BlockLeaf& item) { xrefLeafPickDistance(leaves, item); });
  result = leaves.minimum;
  // Without descend the answer is the source's own content alone.
  if (!frame.descend) return result;
  for (const XrefPlacement* placement : frame.registry.placementsOf(frame.sourceId)) {
    const std::shared_ptr<Document> nested = enterableSource(frame, *placement);
    if (!nested) continue;
    forEachPlacementCopyMeeting(
        *placement, frame.transform, nestedCopyBox(frame, *placement, *nested), pickBox,
        [&](const AffineFunction2D& copy) {
          if (placement->clip.isActive()) {
            // A clipped nested placement is picked by its outline, as at the top level, and its
            // content is not walked.
            result = std::min(result, placement->clip.outlineDistance(copy, point));
            return true;
          }
          XrefContentFrame inner = nestedFrame(frame, *nested, *placement, copy);
          // The path must hold the nested source during the recursion and lose it again before the
          // next copy.
          frame.ancestry.push_back(placement->source);
          result = std::min(result, xrefContentPickDistance(inner, point, tolerance));
          frame.ancestry.pop_back();
          return true;
        });
  }
  return result;
}

// Unites what the frame shows, in the outermost coordinates. There is no box to cull by, so the
// entities and leaves of the source are all visited, which makes this dearer than the two walks
// that take a point or a box.
Aabb2 xrefContentBounds(XrefContentFrame& frame) {
  if (frame.depth > kMaxXrefWalkDepth) return Aabb2::empty();
  Document& source = frame.source;
  const ClipStack stack = buildClipStack(frame.entries);
  Aabb2 result;
  for (const std::uint64_t id : source.store.entityIds()) {
    // Hidden wipeouts, content-only styles, hidden layers and the working set.
    if (!source.isEntitySelectable(id)) continue;
    const Aabb2 placed = placedEntityBounds(source, id, frame.transform, activeOrNull(stack));
    if (placed.isValid()) result.include(placed);
  }
  // Carries the entity bounds on into the leaf walk, so leaves.bounds replaces result without
  // losing them.
  XrefLeafBoundsState leaves{source, frame.entries, frame.transform, result};
  walkBlockLeaves(source.blocks, 0,
                  [&leaves](const BlockLeaf& item) { xrefLeafBounds(leaves, item); });
  result = leaves.bounds;
  if (!frame.descend) return result;
  for (const XrefPlacement* placement : frame.registry.placementsOf(frame.sourceId)) {
    if (const std::shared_ptr<Document> nested = enterableSource(frame, *placement))
      result.include(nestedArrayBounds(frame, *nested, *placement));
  }
  return result;
}

// Tries own entities, then block leaves, then nested placements, and stops at the first touch. The
// box stays in the outermost coordinates for the exact tests; its local counterpart only finds
// candidates.
bool xrefContentTouchesBox(XrefContentFrame& frame, const Aabb2& box) {
  if (frame.depth > kMaxXrefWalkDepth || !box.isValid()) return false;
  const ClipStack stack = buildClipStack(frame.entries);
  // Clips that can show nothing in the box rule out this frame and all it nests.
  if (!stack.entries.empty() && !stack.boxMayBeVisible(box)) return false;
  const Aabb2 local = inverseTransformBox(box, frame.transform);
  if (!local.isValid()) return false;
  Document& source = frame.source;
  for (const std::uint64_t id : source.store.entitiesInBounds(local)) {
    if (source.isEntitySelectable(id) &&
        entityTouchesBox(source, id, box, frame.transform, activeOrNull(stack)))
      return true;
  }
  XrefLeafTouchState leaves{false, source, frame.entries, frame.transform, box};
  walkCulledBlockLeaves(source.blocks, {local, 0.0},
                        [&leaves](const BlockLeaf& item) { xrefLeafTouchesBox(leaves, item); });
  if (leaves.found) return true;
  if (!frame.descend) return false;
  bool found = false;
  for (const XrefPlacement* placement : frame.registry.placementsOf(frame.sourceId)) {
    const std::shared_ptr<Document> nested = enterableSource(frame, *placement);
    if (!nested) continue;
    forEachPlacementCopyMeeting(
        *placement, frame.transform, nestedCopyBox(frame, *placement, *nested), box,
        [&](const AffineFunction2D& copy) {
          // Touching the outline is enough by itself. A box lying wholly inside the outline goes
          // on to the content, which is tested under that clip.
          if (placement->clip.isActive() && placement->clip.outlineTouchesBox(copy, box)) {
            found = true;
            return false;
          }
          XrefContentFrame inner = nestedFrame(frame, *nested, *placement, copy);
          frame.ancestry.push_back(placement->source);
          // Overwriting found loses nothing, since the visit ends as soon as it turns true.
          found = xrefContentTouchesBox(inner, box);
          frame.ancestry.pop_back();
          return !found;
        });
    if (found) return true;
  }
  return false;
}

}  // namespace kv
