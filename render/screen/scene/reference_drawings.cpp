/*
 * Draws attached drawings by recursion over their placements. drawXrefPlacements and
 * drawLegacyLinkedProjections each find and filter the placements of one level, then hand them to
 * drawPlacementCells. That function visits the cells in view, builds the clip and plane stacks of
 * each cell, has drawCellContent draw the source, and calls back into its caller for the level
 * below. One ReferenceWalk is passed through the whole recursion: its path stops sources that
 * contain themselves, and its cell count holds all placements to one common bound.
 */
#include "render/screen/scene/reference_drawings.h"

#include <algorithm>
#include <memory>

#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/internal/reference_cells.h"
#include "render/core/scene_boxes.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/screen/scene/block_instance_walk.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// Margin of the visible-instance list of a source, as a fraction of the view.
constexpr double kSourceInstanceMargin = 0.2;

// Keeps reference cycles from recursing: if A holds B and B holds A, the inner A is found on the
// path and skipped. The path has one entry per open level, so a linear search is enough.
bool onReferencePath(const ReferenceWalk& walk, std::uint64_t key) {
  return std::find(walk.path.begin(), walk.path.end(), key) != walk.path.end();
}

// A placement's layer hides it only when the layer exists.
bool placementLayerHidden(const Document& level, std::uint32_t layerId) {
  const LayerRecord* layer = level.layers.findById(layerId);
  return layer != nullptr && (!layer->isOn || layer->isFrozen);
}

// The source's own entities and block instances in one cell.
void drawCellContent(ReferenceWalk& walk, const Document& source, const AffineFunction2D& cell,
                     const Aabb2& localView, const ClipStack* clipStack,
                     const ClippingPlaneStack* planes) {
  // walk.entityIds is one buffer reused by every cell. That works because this loop is finished
  // before drawPlacementCells goes down into nested placements, which refill it.
  GeometryStore& store = const_cast<GeometryStore&>(source.store);
  walk.entityIds.clear();
  store.queryEntitiesInBounds(localView, walk.entityIds);
  for (const std::uint64_t id : walk.entityIds) {
    const EntityStyle* style = store.entityStyle(id);
    // Members of block definitions show only through their instances.
    if (style == nullptr || (style->flags & (kStyleNotShownAlone | kStyleInvisible)) != 0) continue;
    // The bounds are moved through the cell's placement before the tests, so entities that are
    // surely clipped away are dropped before the costlier drawing call.
    const Aabb2 box = render::forwardBox(store.entityBounds(id), cell);
    if (planes != nullptr && !planes->boxMayBeVisible(box)) continue;
    if (clipStack != nullptr && !clipStack->boxMayBeVisible(box)) continue;
    drawReferenceEntity(walk.pass, source, id, cell, clipStack, planes);
  }
  // Returning here also avoids creating an instance list for a source that has no instances.
  if (source.blocks.instances().empty()) return;
  const ReferenceDrawContext context{source, cell, planes, clipStack, walk.pass};
  InstanceVisibilityCache& instances =
      walk.instanceLists.try_emplace(&source, kSourceInstanceMargin).first->second;
  for (const InstanceBox& item : instances.query(source.blocks, localView))
    drawReferenceBlockInstance(context, item.id, localView);
}

// Draws every cell of one placement that can meet the view and follows what its source nests;
// follow draws the next level for one cell.
template <typename Follow>
void drawPlacementCells(ReferenceWalk& walk, const render::ReferenceCells& cells,
                        const Document& source, const AffineFunction2D& parent,
                        std::span<const ClipStackEntry> clips,
                        std::span<const ClippingPlaneStackEntry> planes, std::uint64_t depth,
                        Follow&& follow) {
  // The view in the parent's coordinates, used to pick cells. Without a valid one no cell can be
  // chosen, so the whole placement is skipped.
  const Aabb2 parentView = render::localViewBox(parent, walk.viewBox);
  if (!parentView.isValid()) return;
  const Aabb2 content = walk.contentBoxes.box(source, cells.sourceOwnerId, depth + 1);
  // Working copies of the enclosing entries. Each cell cuts them back to the inherited length and
  // adds its own: with two inherited clips and an active one here, every cell sees exactly three,
  // never those of the cell before.
  std::vector<ClipStackEntry> cellClips(clips.begin(), clips.end());
  std::vector<ClippingPlaneStackEntry> cellPlanes(planes.begin(), planes.end());
  const bool addsClip = cells.clip != nullptr && cells.clip->isActive();
  const bool addsPlane = source.clipPlaneEnabled != 0;
  // Starts from the cells already drawn by the walk, so the bound applies to the frame and not to
  // each placement.
  render::CellBudget budget{render::kMaxReferenceCellsPerRender, walk.cellsDrawn, 0};
  render::forEachCellMeetingView(
      cells, content, parentView, budget, [&](std::uint64_t row, std::uint64_t column) {
        // Published before nesting, because nested placements start their own budget from this
        // count. It is read back at the end of the cell: if they raise it from 10 to 15, this
        // placement goes on from 15.
        walk.cellsDrawn = budget.used;
        // Leads from source coordinates through the parent's to the host's; swapping the arguments
        // would apply the two placements in the wrong order.
        const AffineFunction2D cell =
            AffineFunction2D::compose(parent, render::cellPlacement(cells, row, column));
        cellClips.resize(clips.size());
        if (addsClip) cellClips.push_back({cells.clip, cell, cells.clipKey});
        cellPlanes.resize(planes.size());
        if (addsPlane)
          cellPlanes.push_back({source.clipPlanePoint, source.clipPlaneDirection, cell});
        const Aabb2 localView = render::localViewBox(cell, walk.viewBox);
        // A cell that cannot be inverted shows nothing and nests nothing.
        if (!localView.isValid()) return;
        const ClipStack clipStack = buildClipStack(cellClips);
        const ClippingPlaneStack planeStack = buildClippingPlaneStack(cellPlanes);
        drawCellContent(walk, source, cell, localView,
                        clipStack.entries.empty() ? nullptr : &clipStack,
                        planeStack.planes.empty() ? nullptr : &planeStack);
        // An overlay placement shows its source's own content but not what is nested in it.
        if (!cells.overlay) {
          // Push and pop must enclose the nested call exactly. The spans point into this
          // function's vectors, which stay unchanged until that call returns.
          walk.path.push_back(cells.pathKey);
          follow(cell, std::span<const ClipStackEntry>(cellClips),
                 std::span<const ClippingPlaneStackEntry>(cellPlanes));
          walk.path.pop_back();
        }
        // Nested placements draw from the same frame bound.
        budget.used = walk.cellsDrawn;
      });
  walk.cellsLeftOut += budget.leftOut;
}

}  // namespace

// The limits are one above the draw depth because drawPlacementCells asks for the content box at
// depth + 1, which is 33 at the deepest level drawn.
ReferenceWalk::ReferenceWalk(ReferenceEntityPass& entityPass, const Aabb2& hostView)
    : pass(entityPass),
      viewBox(hostView),
      contentBoxes(kMaxReferenceDrawDepth + 1, kMaxReferenceDrawDepth + 1) {}

void drawXrefPlacements(ReferenceWalk& walk, const XrefRegistry& registry, const Document& level,
                        std::uint64_t ownerKey, const AffineFunction2D& parent,
                        std::span<const ClipStackEntry> clips,
                        std::span<const ClippingPlaneStackEntry> planes, std::uint64_t depth) {
  if (depth > kMaxReferenceDrawDepth) return;
  for (const XrefPlacement* placed : registry.placementsOf(ownerKey)) {
    if (placed->enabled == 0 || placed->source == 0) continue;
    if (placementLayerHidden(level, placed->layerId)) continue;
    if (onReferencePath(walk, placed->source)) continue;
    // Holding the shared pointer keeps the source alive while its cells and everything nested in
    // them are drawn.
    const std::shared_ptr<Document> source = registry.sourceDocument(placed->source);
    if (!source) continue;
    drawPlacementCells(walk, render::xrefPlacementCells(*placed), *source, parent, clips, planes,
                       depth,
                       [&](const AffineFunction2D& cell, std::span<const ClipStackEntry> cellClips,
                           std::span<const ClippingPlaneStackEntry> cellPlanes) {
                         // The source becomes the next level and its key the next owner, so nested
                         // placements are checked against the layers of the drawing that holds
                         // them.
                         drawXrefPlacements(walk, registry, *source, placed->source, cell,
                                            cellClips, cellPlanes, depth + 1);
                       });
  }
}

void drawLegacyLinkedProjections(ReferenceWalk& walk, const Document& level,
                                 const AffineFunction2D& parent,
                                 std::span<const ClipStackEntry> clips,
                                 std::span<const ClippingPlaneStackEntry> planes,
                                 std::uint64_t depth) {
  if (depth > kMaxReferenceDrawDepth) return;
  // Each level brings its own registry, unlike drawXrefPlacements, where one registry serves the
  // whole recursion.
  const std::shared_ptr<LegacyLinkRegistry> registry = level.activeLegacyLinks();
  if (!registry) return;
  for (const LegacyLinkedProjection& link : level.legacyProjections.records) {
    if (!link.visible || link.sourceId == 0) continue;
    if (placementLayerHidden(level, link.layerId)) continue;
    if (onReferencePath(walk, link.sourceId)) continue;
    const std::shared_ptr<Document> source = registry->sourceDocument(link.sourceId);
    if (!source) continue;
    // A polygon that is refused (too few vertices, no area, huge coordinates) clips nothing.
    const XclipBoundary clip = makeClipStackEntry(true, false, link.clipPolygon, 1);
    // Only spares a call that would find no records.
    const bool nests = !source->legacyProjections.records.empty();
    // Cells refer to their clip by pointer, so `clip` is a named local that lives until this call
    // returns.
    drawPlacementCells(
        walk, render::linkedProjectionCells(link, clip), *source, parent, clips, planes, depth,
        [&](const AffineFunction2D& cell, std::span<const ClipStackEntry> cellClips,
            std::span<const ClippingPlaneStackEntry> cellPlanes) {
          if (nests)
            drawLegacyLinkedProjections(walk, *source, cell, cellClips, cellPlanes, depth + 1);
        });
  }
}

}  // namespace kv::ui
