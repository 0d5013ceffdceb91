// Conservative content boxes of referenced drawings, which decide which array cells can meet the
// view. A drawing's own part is kept across frames under its revision stamps; nested placements
// are added per render call.
#include <algorithm>
#include <memory>
#include <utility>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/internal/reference_cells.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/view_boxes.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::render {
namespace {

// Drawings remembered across frames; past this the memory starts afresh.
constexpr std::size_t kMaxRememberedContentBoxes = 256;

void includeNested(Aabb2& box, const Aabb2& nested) {
  if (!nested.isValid()) return;
  if (!isBoundedBox(nested)) {
    box = unboundedBox();
    return;
  }
  box.include(nested);
}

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

Aabb2 CoreSceneRenderer::ownContentBox(const Document& drawing) {
  const std::uint64_t storeRevision = drawing.store.revision;
  const std::uint64_t treeStamp = drawing.blocks.revisionStamp();
  if (const auto found = contentBoxes_.find(&drawing);
      found != contentBoxes_.end() && found->second.storeRevision == storeRevision &&
      found->second.treeStamp == treeStamp) {
    return found->second.box;
  }
  auto& store = const_cast<GeometryStore&>(drawing.store);
  Aabb2 box;
  for (const std::uint64_t id : store.entityIds())
    box.include(store.entityBounds(id));
  for (const BlockInstance& instance : drawing.blocks.instances()) {
    if (instance.parentInstanceId != 0) continue;
    const BlockDefinition* definition = drawing.blocks.findDefinition(instance.definitionId);
    if (definition == nullptr) continue;
    const Aabb2 world = ui::definitionWorldBox(*definition, instance.placement);
    // An instance whose definition has no box may still show content anywhere.
    if (!world.isValid()) {
      box = unboundedBox();
      break;
    }
    box.include(world);
  }
  if (contentBoxes_.size() >= kMaxRememberedContentBoxes) contentBoxes_.clear();
  contentBoxes_[&drawing] = {storeRevision, treeStamp, box};
  return box;
}

Aabb2 CoreSceneRenderer::contentBox(ScenePass& pass, const Document& drawing, std::uint64_t ownerId,
                                    std::uint64_t depth) {
  // Known by depth too: deeper down, fewer nested levels are drawn. Cycles end at the limit.
  const auto key = std::make_pair(&drawing, depth);
  if (const auto found = pass.contentBoxes.find(key); found != pass.contentBoxes.end())
    return found->second;
  Aabb2 box = ownContentBox(drawing);
  if (drawing.semanticStore) includeNested(box, drawing.semanticStore->worldBounds());
  if (!box.isValid() || isBoundedBox(box)) {
    if (const std::shared_ptr<XrefRegistry> registry = drawing.activeXrefRegistry()) {
      if (depth < pass.options.xrefDepthLimit) {
        for (const XrefPlacement* placed : registry->placementsOf(ownerId)) {
          if (placed->enabled == 0 || placed->source == 0) continue;
          const std::shared_ptr<Document> source = registry->sourceDocument(placed->source);
          if (!source) continue;
          const Aabb2 nested = contentBox(pass, *source, placed->source, depth + 1);
          includeNested(
              box, nested.isValid() && isBoundedBox(nested) ? placed->worldBounds(nested) : nested);
        }
      }
    } else if (const std::shared_ptr<LegacyLinkRegistry> links = drawing.activeLegacyLinks();
               links && depth < pass.options.legacyLinkDepthLimit) {
      for (const LegacyLinkedProjection& link : drawing.legacyProjections.records) {
        if (!link.visible || link.sourceId == 0) continue;
        const std::shared_ptr<Document> source = links->sourceDocument(link.sourceId);
        if (!source) continue;
        const Aabb2 nested = contentBox(pass, *source, 0, depth + 1);
        includeNested(box, placedArrayBox(link.placement, link.columnStep, link.rowStep,
                                          link.columnCount, link.rowCount, nested));
      }
    }
  }
  pass.contentBoxes[key] = box;
  return box;
}

}  // namespace kv::render
