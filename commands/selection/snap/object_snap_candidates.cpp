// The candidate build: native entities from the spatial index, block content through the snap
// walk, imported DWG leaves through the store's visible-leaf visit, then intersections and
// tangents.
#include "commands/selection/snap/object_snap_candidates.h"

#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "commands/selection/snap/internal/snap_collector.h"
#include "commands/selection/snap/internal/snap_sources.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/core/use_document_font_folder.h"
#include "text/shx/font_lookup.h"

namespace kv {
namespace {

// The drawing's own SHX folder while its candidates are built; put back on every exit.
class DocumentFontFolderScope {
 public:
  explicit DocumentFontFolderScope(const Document& document)
      : saved_(shx::useDocumentFontFolder(document)) {}
  ~DocumentFontFolderScope() { shx::restoreThreadFontFolder(saved_); }
  DocumentFontFolderScope(const DocumentFontFolderScope&) = delete;
  DocumentFontFolderScope& operator=(const DocumentFontFolderScope&) = delete;

 private:
  std::filesystem::path saved_;
};

// Whether a top-level entity offers snap points: selectable, styled, not an imported wipeout,
// and inside the snap candidate region while that is on.
bool takesPartAtTopLevel(Document& document, std::uint64_t id) {
  if (!document.isEntitySelectable(id)) return false;
  const EntityStyle* style = document.store.entityStyle(id);
  if (style == nullptr || (style->flags & kStyleNoObjectSnap) != 0) return false;
  return document.snapRegionEnabled == 0 ||
         document.store.entityBounds(id).intersects(document.snapRegion);
}

void collectTopLevel(snap_internal::SnapSources& sources, const Aabb2& queryBox) {
  Document& document = sources.document();
  std::vector<std::uint64_t> found;
  std::span<const std::uint64_t> ids;
  if (queryBox.isValid()) {
    document.store.queryEntitiesInBounds(queryBox, found);
    ids = found;
  } else {
    ids = document.store.entityIds();
  }
  for (const std::uint64_t id : ids) {
    if (takesPartAtTopLevel(document, id)) sources.nativeEntity(id, 0, nullptr, nullptr);
  }
}

void collectSemanticLeaves(snap_internal::SnapSources& sources, const ObjectSnapBuildParams& params,
                           const Aabb2& queryBox) {
  const DwgSemanticStore* store = sources.document().semanticStore.get();
  if (store == nullptr || !queryBox.isValid()) return;
  const DwgLeafVisitor visitor = [&sources](const DwgSemanticLeafView& leaf) {
    sources.semanticLeaf(leaf);
  };
  if (params.hint != 0) {
    store->visitVisibleWithHint(queryBox, params.cursor, params.direction, true, visitor);
    return;
  }
  store->visitVisible(queryBox, visitor, 0.0);
}

}  // namespace

std::vector<ObjectSnapCandidate> buildObjectSnapCandidates(Document& document,
                                                           const ObjectSnapBuildParams& params) {
  const DocumentFontFolderScope fonts(document);
  snap_internal::SnapCollector collector(document, params);
  snap_internal::SnapSources sources(collector, document);
  const Aabb2 queryBox = collector.queryBox();
  // An in-place edit limits snapping to the content of the edited reference.
  if (!collector.inPlaceEdit()) collectTopLevel(sources, queryBox);
  snap_internal::walkBlockContentForSnaps(sources, queryBox);
  if (!collector.inPlaceEdit()) collectSemanticLeaves(sources, params, queryBox);
  return collector.finish();
}

}  // namespace kv
