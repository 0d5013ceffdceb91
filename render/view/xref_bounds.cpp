// Visible bounds with references: each loaded source measured once per call, followed through
// its own placements, clipped and placed into the drawing that holds it.
#include <algorithm>
#include <memory>

#include "document/document.h"
#include "render/view/internal/visible_bounds_detail.h"
#include "render/view/visible_bounds.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Nested references past this depth are not followed.
constexpr std::uint32_t kMaxXrefBoundsDepth = 64;

// A placement on a missing layer still counts; one on an off or frozen layer never does, and
// for plotting its layer must exist and plot.
bool placementCounts(const Document& holder, const XrefPlacement& placement, bool forPlot) {
  if (placement.enabled == 0) return false;
  const LayerRecord* layer = holder.layers.findById(placement.layerId);
  if (forPlot && (layer == nullptr || !layer->isPlottable)) return false;
  return layer == nullptr || (layer->isOn && !layer->isFrozen);
}

// The placements the holder owns, each measured, clipped and placed, united into box.
void addPlacedSources(const XrefRegistry& registry, const Document& holder,
                      std::uint64_t holderSource, viewfit_detail::XrefBoundsMemo& memo,
                      viewfit_detail::XrefVisitingSet& visiting, std::uint32_t depth,
                      bool fullExtents, bool forPlot, Aabb2& box, bool& found) {
  for (const XrefPlacement* placement : registry.placementsOf(holderSource)) {
    if (placement == nullptr || !placementCounts(holder, *placement, forPlot)) continue;
    const Aabb2 source = viewfit_detail::nestedXrefBounds(registry, placement->source, memo,
                                                          visiting, depth, fullExtents, forPlot);
    viewfit_detail::accumulateBounds(
        box, found, placement->worldBounds(viewfit_detail::clipToPlacement(*placement, source)));
  }
}

}  // namespace

namespace viewfit_detail {

Aabb2 clipToPlacement(const XrefPlacement& placement, const Aabb2& box) {
  const XclipBoundary& clip = placement.clip;
  if (!box.isValid() || !clip.isActive() || clip.inverted != 0 || !clip.bounds.isValid()) {
    return box;
  }
  if (!box.intersects(clip.bounds)) return Aabb2::empty();
  return {std::max(box.minX, clip.bounds.minX), std::max(box.minY, clip.bounds.minY),
          std::min(box.maxX, clip.bounds.maxX), std::min(box.maxY, clip.bounds.maxY)};
}

Aabb2 nestedXrefBounds(const XrefRegistry& registry, std::uint64_t sourceId, XrefBoundsMemo& memo,
                       XrefVisitingSet& visiting, std::uint32_t depth, bool fullExtents,
                       bool forPlot) {
  if (depth >= kMaxXrefBoundsDepth || sourceId == 0) return Aabb2::empty();
  if (const auto known = memo.find(sourceId); known != memo.end()) return known->second;
  // A source already on the path references its own ancestor: that level adds nothing.
  if (!visiting.insert(sourceId).second) return Aabb2::empty();
  const std::shared_ptr<Document> source = registry.sourceDocument(sourceId);
  if (!source) {
    visiting.erase(sourceId);
    return Aabb2::empty();
  }
  Aabb2 box = ownVisibleBounds(*source, fullExtents, forPlot);
  bool found = box.isValid();
  addPlacedSources(registry, *source, sourceId, memo, visiting, depth + 1, fullExtents, forPlot,
                   box, found);
  visiting.erase(sourceId);
  if (!found) box = Aabb2::empty();
  memo[sourceId] = box;
  return box;
}

}  // namespace viewfit_detail

std::optional<Aabb2> visibleBoundsWithXrefs(const Document& document, bool fullExtents,
                                            bool forPlot) {
  Aabb2 total = viewfit_detail::ownVisibleBounds(document, fullExtents, forPlot);
  bool found = total.isValid();
  if (const std::shared_ptr<XrefRegistry> registry = document.activeXrefRegistry()) {
    viewfit_detail::XrefBoundsMemo memo;
    viewfit_detail::XrefVisitingSet visiting;
    if (document.xrefOwnerKey != 0) visiting.insert(document.xrefOwnerKey);
    addPlacedSources(*registry, document, document.xrefOwnerKey, memo, visiting, 0, fullExtents,
                     forPlot, total, found);
  }
  if (!found || !total.isValid()) return std::nullopt;
  return total;
}

std::optional<Aabb2> visibleBoundsWithXrefsDefault(const Document& document) {
  return visibleBoundsWithXrefs(document, true, false);
}

}  // namespace kv
