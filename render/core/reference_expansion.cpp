// Expansion of external references and legacy links: each visible cell of each placement draws
// its source drawing again with a composed placement, a grown clip stack and one more level of
// depth; cycles and depth are cut and counted.
#include <algorithm>
#include <memory>
#include <vector>

#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/internal/reference_cells.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/scene_boxes.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::render {
namespace {

// Searches the keys of the references now being drawn, from the outermost inwards. expandCells
// pushes a key only for the length of a nested draw, so the same source placed twice side by side
// is no cycle, while a source met again inside itself is.
bool onPath(const ScenePass& pass, std::uint64_t key) {
  return std::find(pass.path.begin(), pass.path.end(), key) != pass.path.end();
}

// The layer of a reference placement hides it only when it exists.
bool layerHidesPlacement(const Document& drawing, std::uint32_t layerId, bool plotMode) {
  const LayerRecord* layer = drawing.layers.findById(layerId);
  if (layer == nullptr) return false;
  return !layer->isOn || layer->isFrozen || (plotMode && !layer->isPlottable);
}

}  // namespace

// Handles only the placements that belong to ownerId. Each one that passes the switches, the layer
// test and the cycle test is turned into cells and handed to expandCells, which draws the source
// and so may come back here one level deeper.
void CoreSceneRenderer::expandXrefs(ScenePass& pass, const Document& drawing,
                                    const AffineFunction2D& placement, const Aabb2& localView,
                                    std::span<const ClipStackEntry> clips,
                                    std::span<const ClippingPlaneStackEntry> planes,
                                    bool expandReferences, std::uint64_t ownerId,
                                    std::uint64_t depth) {
  const std::shared_ptr<XrefRegistry> registry = drawing.activeXrefRegistry();
  if (!registry) return;
  const std::vector<const XrefPlacement*> placements = registry->placementsOf(ownerId);
  // Tested before expandReferences, so a cut is counted even where references would not have been
  // expanded. It counts once per call and not per placement: at depth 32 with a limit of 32, three
  // placements add 1.
  if (depth >= pass.options.xrefDepthLimit) {
    if (!placements.empty()) ++pass.stats.xrefDepthCuts;
    return;
  }
  if (!expandReferences) return;
  for (const XrefPlacement* placed : placements) {
    if (placed->enabled == 0 || placed->source == 0) continue;
    // The layer id belongs to the drawing that holds the placement, so it is looked up there and
    // not in the source.
    if (layerHidesPlacement(drawing, placed->layerId, pass.options.plotMode != 0)) continue;
    // The shared pointer keeps the source document alive while its cells are drawn below.
    const std::shared_ptr<Document> source = registry->sourceDocument(placed->source);
    if (!source) continue;
    if (onPath(pass, placed->source)) {
      ++pass.stats.xrefCycles;
      continue;
    }
    expandCells(pass, xrefPlacementCells(*placed), *source, placement, localView, clips, planes,
                depth);
  }
}

// Works like expandXrefs with its own limit and counters, but takes every link of the drawing,
// whatever the owner. The depth test comes before the registry lookup, so a drawing with links
// counts a cut even when it has no active registry.
void CoreSceneRenderer::expandLegacyLinks(ScenePass& pass, const Document& drawing,
                                          const AffineFunction2D& placement, const Aabb2& localView,
                                          std::span<const ClipStackEntry> clips,
                                          std::span<const ClippingPlaneStackEntry> planes,
                                          bool expandReferences, std::uint64_t depth) {
  const auto& links = drawing.legacyProjections.records;
  if (depth >= pass.options.legacyLinkDepthLimit) {
    if (!links.empty()) ++pass.stats.legacyLinkDepthCuts;
    return;
  }
  if (!expandReferences) return;
  const std::shared_ptr<LegacyLinkRegistry> registry = drawing.activeLegacyLinks();
  if (!registry) return;
  for (const LegacyLinkedProjection& link : links) {
    if (!link.visible || link.sourceId == 0) continue;
    const std::shared_ptr<Document> source = registry->sourceDocument(link.sourceId);
    if (!source) continue;
    if (onPath(pass, link.sourceId)) {
      ++pass.stats.legacyLinkCycles;
      continue;
    }
    // A polygon that is refused (too few vertices, no area, huge coordinates) clips nothing.
    const XclipBoundary clip = makeClipStackEntry(true, false, link.clipPolygon, 1);
    expandCells(pass, linkedProjectionCells(link, clip), *source, placement, localView, clips,
                planes, depth);
  }
}

void CoreSceneRenderer::expandCells(ScenePass& pass, const ReferenceCells& cells,
                                    const Document& source, const AffineFunction2D& placement,
                                    const Aabb2& localView, std::span<const ClipStackEntry> clips,
                                    std::span<const ClippingPlaneStackEntry> planes,
                                    std::uint64_t depth) {
  // The source's extent is found once for all cells, at the depth at which they will be drawn, and
  // serves to pick the cells that meet the view.
  const Aabb2 content = pass.contentBoxes.box(source, cells.sourceOwnerId, depth + 1);
  // The stacks are copied once and reused by every cell; the first clips.size() and planes.size()
  // entries stay those of the caller.
  std::vector<ClipStackEntry> childClips(clips.begin(), clips.end());
  std::vector<ClippingPlaneStackEntry> childPlanes(planes.begin(), planes.end());
  const bool addsClip = cells.clip != nullptr && cells.clip->isActive();
  const bool addsPlane = source.clipPlaneEnabled != 0;
  // Starts from the cells the whole render has already expanded, so the bound holds across all
  // placements and not for each one separately.
  CellBudget budget{kMaxReferenceCellsPerRender, pass.cellsExpanded, 0};
  forEachCellMeetingView(
      cells, content, localView, budget, [&](std::uint64_t row, std::uint64_t column) {
        // Published before the nested draw, because an expandCells further down starts its own
        // budget from this value. If it is 5 here and nested cells raise it to 8, the copy back
        // after the draw lets this walk go on from 8.
        pass.cellsExpanded = budget.used;
        // Maps the source first through its cell and then through the placement of the drawing
        // that holds it.
        const AffineFunction2D frame =
            AffineFunction2D::compose(placement, cellPlacement(cells, row, column));
        // Cuts off what the previous cell appended. Without this the second cell would also be
        // clipped by the boundary of the first.
        childClips.resize(clips.size());
        if (addsClip) childClips.push_back({cells.clip, frame, cells.clipKey});
        childPlanes.resize(planes.size());
        if (addsPlane)
          childPlanes.push_back({source.clipPlanePoint, source.clipPlaneDirection, frame});
        pass.path.push_back(cells.pathKey);
        if (cells.legacy) {
          ++pass.stats.legacyLinksDrawn;
          ++pass.stats.legacyLinkCellsDrawn;
        } else {
          ++pass.stats.xrefsDrawn;
          ++pass.stats.xrefCellsDrawn;
        }
        // Overlay cells pass false for the expansion of references, so the source's own content is
        // drawn but the references inside it are not.
        renderProjected(pass, source, frame, childClips, childPlanes, true, !cells.overlay,
                        cells.sourceOwnerId, depth + 1);
        pass.path.pop_back();
        // Nested placements draw from the same per-render bound.
        budget.used = pass.cellsExpanded;
      });
  pass.stats.referenceCellsLeftOut += budget.leftOut;
}

}  // namespace kv::render
