// The extent and layer actions over the block leaf walk.
#include "commands/selection/block_content_walks.h"

#include <algorithm>
#include <functional>
#include <span>

#include "commands/selection/block_space_pick.h"
#include "commands/selection/entity_area_tests.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/selection_scope.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"

namespace kv {

using selection_internal::isContentShown;

void BlockExtentVisitor::operator()(const BlockLeaf& leaf) {
  if (!isContentShown(document, leaf.entityId)) return;
  // The leaf's clip stack is not read here, so a clip does not shrink the extent.
  bounds.include(transformBox(document.store.entityBounds(leaf.entityId), leaf.placement));
}

void BlockBoundsVisitor::operator()(const BlockLeaf& leaf) {
  // The visitor returns nothing and so cannot end the walk. This check spares later leaves the
  // geometry test and keeps the assignment below from overwriting a hit with false.
  if (hit) return;
  if (!isContentShown(document, leaf.entityId)) return;
  const ClipStack clip =
      buildClipStack(std::span<const ClipStackEntry>(leaf.clipStack, leaf.clipCount));
  hit = entityTouchesBox(document, leaf.entityId, box, leaf.placement, &clip);
}

void BlockPickVisitor::operator()(const BlockLeaf& leaf) {
  if (!isContentShown(document, leaf.entityId)) return;
  const std::span<const ClipStackEntry> entries(leaf.clipStack, leaf.clipCount);
  // Entries with a null or inactive boundary do not count; a leaf with only such entries is
  // measured as unclipped.
  const bool clipped = std::any_of(entries.begin(), entries.end(), [](const ClipStackEntry& entry) {
    return entry.boundary != nullptr && entry.boundary->isActive();
  });
  if (clipped) {
    // A clipped block is picked at its boundary; inside an in-place edit its visible content
    // counts as well.
    for (const ClipStackEntry& entry : entries) {
      // The nearest active outline wins: a distance of 5 with outlines 7 and 3 away becomes 3.
      if (entry.boundary != nullptr && entry.boundary->isActive())
        distance = std::min(distance, entry.boundary->outlineDistance(entry.placement, point));
    }
    if (!inPlaceEdit) return;
    const ClipStack clip = buildClipStack(entries);
    // A point the clips hide skips the content, but the outline distance found above stays.
    if (!clip.entries.empty() && !clip.containsPoint(point)) return;
  }
  distance = std::min(
      distance, blockSpacePickDistance(document, leaf.entityId, leaf.placement, point, tolerance));
}

// Visibility is not checked, so content on a layer that is off or frozen still counts as using it.
void BlockLayerVisitor::operator()(const BlockLeaf& leaf) {
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style != nullptr && static_cast<std::uint32_t>(style->layerId) == layerId) found = true;
}

Aabb2 blockContentExtent(Document& document, std::uint64_t instanceId) {
  BlockExtentVisitor visitor{document, Aabb2::empty()};
  // The walk must act on this visitor itself, hence std::ref; a copy would collect the bounds and
  // leave these empty.
  walkBlockLeaves(document.blocks, instanceId, std::ref(visitor));
  return visitor.bounds;
}

bool blockContentUsesLayer(const Document& document, std::uint64_t instanceId,
                           std::uint32_t layerId) {
  BlockLayerVisitor visitor{document, layerId, false};
  walkBlockLeaves(document.blocks, instanceId, std::ref(visitor));
  return visitor.found;
}

}  // namespace kv
