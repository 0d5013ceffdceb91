// Conservative content boxes of referenced drawings: a drawing's own part comes from the one
// content box selection shares; nested placements are added per walk.
#include <algorithm>
#include <memory>
#include <utility>

#include "commands/selection/drawing_content_box.h"
#include "document/document.h"
#include "render/core/internal/reference_cells.h"
#include "render/core/reference_content_box.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::render {
namespace {

// One unbounded nested box makes the whole result unbounded, while an invalid one adds nothing.
void includeNested(Aabb2& box, const Aabb2& nested) {
  if (!nested.isValid()) return;
  if (!isBoundedBox(nested)) {
    box = unboundedBox();
    return;
  }
  box.include(nested);
}

// Only bounded content is placed and repeated; empty stays empty and unbounded stays unbounded.
// Counts of 0 are raised to 1, so a link stored with 0 columns and 3 rows is measured as 1 by 3.
Aabb2 placedArrayBox(const AffineFunction2D& transform, Vec2 columnStep, Vec2 rowStep,
                     std::uint16_t columns, std::uint16_t rows, const Aabb2& content) {
  if (!content.isValid()) return Aabb2::empty();
  if (!isBoundedBox(content)) return unboundedBox();
  XrefPlacement array;
  array.transform = transform;
  array.columnSpacing = columnStep;
  array.rowSpacing = rowStep;
  array.columnCount = std::max<std::uint16_t>(1, columns);
  array.rowCount = std::max<std::uint16_t>(1, rows);
  return array.worldBounds(content);
}

}  // namespace

Aabb2 ReferenceContentBoxes::box(const Document& drawing, std::uint64_t ownerId,
                                 std::uint64_t depth) {
  // Depth is part of the key because it decides how much nested content counts. With a limit of 2,
  // a drawing at depth 1 includes its references, but the same drawing at depth 2 has only its own
  // content.
  const auto key = std::make_pair(&drawing, depth);
  if (const auto found = boxes_.find(key); found != boxes_.end()) return found->second;
  Aabb2 box = drawingContentBox(drawing);
  if (const std::shared_ptr<XrefRegistry> registry = drawing.activeXrefRegistry()) {
    // The limit also ends the recursion for drawings that refer to each other in a ring, since
    // each level has a new key and finds no stored box.
    if (depth < xrefDepthLimit_) {
      for (const XrefPlacement* placed : registry->placementsOf(ownerId)) {
        if (placed->enabled == 0 || placed->source == 0) continue;
        const std::shared_ptr<Document> source = registry->sourceDocument(placed->source);
        if (!source) continue;
        const Aabb2 nested = this->box(*source, placed->source, depth + 1);
        // An unbounded or invalid box is passed on without being placed, and includeNested settles
        // both cases.
        includeNested(
            box, nested.isValid() && isBoundedBox(nested) ? placed->worldBounds(nested) : nested);
      }
    }
  } else if (const std::shared_ptr<LegacyLinkRegistry> links = drawing.activeLegacyLinks();
             links && depth < legacyLinkDepthLimit_) {
    // Legacy links count only when the drawing has no active xref registry, the same choice
    // renderProjected makes when it draws.
    for (const LegacyLinkedProjection& link : drawing.legacyProjections.records) {
      if (!link.visible || link.sourceId == 0) continue;
      const std::shared_ptr<Document> source = links->sourceDocument(link.sourceId);
      if (!source) continue;
      const Aabb2 nested = this->box(*source, 0, depth + 1);
      includeNested(box, placedArrayBox(link.placement, link.columnStep, link.rowStep,
                                        link.columnCount, link.rowCount, nested));
    }
  }
  // The key holds the drawing's address, so an entry is good only while that drawing lives and
  // stays unchanged.
  boxes_[key] = box;
  return box;
}

}  // namespace kv::render
