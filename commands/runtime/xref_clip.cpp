/*
 * Makes clip polygons for placed references, stores them, and lists the references in reach of the
 * current edit. The draft makers return world polygons with a valid flag and change nothing.
 * Storing goes through Document::setXrefClip, which takes points in the reference's own
 * coordinates; setXrefClipWorld converts world points first, and the on/off and invert calls
 * resend the stored polygon with one flag changed. While a registry is alive the clip is kept both
 * in the block tree and on the registry's placement, so changes should go through setXrefClip to
 * keep the two in step.
 */
#include "commands/runtime/xref_clip.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Sides must be longer than this, in drawing units, for a rectangle to count as one.
constexpr double kThinnestRectangle = 1e-12;

ClipBoundaryDraft draftOf(std::uint64_t instanceId, std::vector<Vec2> polygon) {
  ClipBoundaryDraft draft;
  draft.instanceId = instanceId;
  // The bounds are gathered before the polygon is moved into the draft, which leaves the parameter
  // without its points. The valid flag is left to the callers.
  for (const Vec2 point : polygon)
    draft.bounds.expand(point);
  draft.polygon = std::move(polygon);
  return draft;
}

// The clip as stored: from the reference placement when the registry holds one, else from the
// block tree.
std::optional<XclipBoundary> storedClip(const Document& document, std::uint64_t instanceId) {
  // The lock only asks whether a registry is alive. The clip is returned as a copy, so callers can
  // pass its polygon back to setXrefClip while the stored one is being overwritten.
  if (document.xrefRegistryWeak.lock()) {
    if (const XrefPlacement* placement = document.xrefAssetForInstance(instanceId)) {
      return placement->clip;
    }
  }
  const XclipBoundary* clip = document.blocks.instanceClip(instanceId);
  if (!clip) return std::nullopt;
  return *clip;
}

}  // namespace

ClipBoundaryDraft xclipBoundaryFromExtents(const Document& document, std::uint64_t instanceId) {
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  const BlockDefinition* definition =
      instance ? document.blocks.findDefinition(instance->definitionId) : nullptr;
  // The comparisons are written as negated >= so that a NaN bound is refused too, since any
  // comparison with NaN is false.
  if (!definition || definition->boundsValid == 0 ||
      !(definition->bounds[2] >= definition->bounds[0]) ||
      !(definition->bounds[3] >= definition->bounds[1])) {
    ClipBoundaryDraft invalid;
    invalid.instanceId = instanceId;
    return invalid;
  }
  const auto& b = definition->bounds;
  const AffineFunction2D world = document.blocks.instanceWorldTransform(instanceId);
  // Each corner is transformed by itself, so a rotated reference gets a rotated rectangle that
  // fits it, not the larger upright box around it.
  ClipBoundaryDraft draft =
      draftOf(instanceId, {world.apply({b[0], b[1]}), world.apply({b[2], b[1]}),
                           world.apply({b[2], b[3]}), world.apply({b[0], b[3]})});
  draft.valid = draft.bounds.isValid() ? 1 : 0;
  return draft;
}

ClipBoundaryDraft xclipRectangleBoundary(std::uint64_t instanceId, Vec2 corner, Vec2 opposite) {
  // Sorting the coordinates lets the corners come in any order: (5, 1) and (2, 4) give (2, 1), (5,
  // 1), (5, 4), (2, 4).
  const double minX = std::min(corner.x, opposite.x);
  const double maxX = std::max(corner.x, opposite.x);
  const double minY = std::min(corner.y, opposite.y);
  const double maxY = std::max(corner.y, opposite.y);
  ClipBoundaryDraft draft =
      draftOf(instanceId, {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}});
  draft.valid =
      draft.bounds.isValid() && maxX - minX > kThinnestRectangle && maxY - minY > kThinnestRectangle
          ? 1
          : 0;
  return draft;
}

bool Document::setXrefClip(std::uint64_t instanceId, bool enabled, bool inverted,
                           std::span<const Vec2> polygon) {
  const std::shared_ptr<XrefRegistry> registry = xrefRegistryWeak.lock();
  // With no registry the block tree is the only place that holds the clip.
  if (!registry) return blocks.setInstanceClip(instanceId, enabled, inverted, polygon);
  const XrefPlacement* placement = xrefAssetForInstance(instanceId);
  // An instance the registry does not know is refused before either store is written.
  if (!placement) return false;
  const std::uint64_t placementId = placement->id;
  const BlockInstance* instance = blocks.findInstance(instanceId);
  // Built before the block tree is written, so the generation is one above the instance's old
  // clip.
  const XclipBoundary entry =
      makeClipStackEntry(enabled, inverted, polygon, instance ? instance->clip.generation + 1 : 1);
  // The block tree goes first; if it refuses, the registry is left untouched.
  if (!blocks.setInstanceClip(instanceId, enabled, inverted, polygon)) return false;
  return registry->setPlacementClip(placementId, entry);
}

bool Document::setXrefClipWorld(std::uint64_t instanceId, std::span<const Vec2> worldPolygon) {
  // The stored polygon is relative to the reference, so a placement without an inverse cannot take
  // a world boundary.
  const std::optional<AffineFunction2D> inverse =
      blocks.instanceWorldTransform(instanceId).inverse();
  if (!inverse) return false;
  std::vector<Vec2> local;
  local.reserve(worldPolygon.size());
  for (const Vec2 point : worldPolygon)
    local.push_back(inverse->apply(point));
  // A new boundary is stored enabled and not inverted, whatever the old clip was.
  return setXrefClip(instanceId, true, false, local);
}

bool Document::setXrefClipEnabled(std::uint64_t instanceId, bool enabled) {
  const std::optional<XclipBoundary> clip = storedClip(*this, instanceId);
  if (!clip || clip->polygon.size() < 3) return false;
  return setXrefClip(instanceId, enabled, clip->inverted != 0, clip->polygon);
}

bool Document::toggleXrefClipInverted(std::uint64_t instanceId) {
  const std::optional<XclipBoundary> clip = storedClip(*this, instanceId);
  if (!clip || clip->polygon.size() < 3) return false;
  // Only the inversion flips. A clip that is switched off stays off.
  return setXrefClip(instanceId, clip->state == kXclipEnabled, clip->inverted == 0, clip->polygon);
}

std::vector<std::uint64_t> xrefInstancesInScope(const Document& document) {
  const std::uint64_t edited = document.activeBlockEditInstance();
  std::vector<std::uint64_t> ids;
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (!document.isXrefInstance(instance.instanceId)) continue;
    // While a block is edited, only references placed directly in it count; otherwise the
    // document's working scope decides.
    if (edited != 0 ? instance.parentInstanceId != edited
                    : !document.isInWorkingScope(instance.instanceId)) {
      continue;
    }
    ids.push_back(instance.instanceId);
  }
  return ids;
}

std::size_t Document::selectXrefInstances() {
  std::vector<std::uint64_t> ids = xrefInstancesInScope(*this);
  // Counted before the list is moved away, after which its size can no longer be relied on.
  const std::size_t count = ids.size();
  clearSelection();
  setInstanceSelection(std::move(ids));
  return count;
}

}  // namespace kv
