/*
 * Computes one box around a drawing's entities, placed block leaves and imported content. The
 * first two are measured by walking them all, and the result is remembered per thread under a pair
 * of revision stamps, so an unchanged drawing is not walked again. The imported box is added to a
 * copy on each call.
 */
#include "commands/selection/drawing_content_box.h"

#include <cstdint>
#include <map>
#include <utility>

#include "commands/selection/hit_testing.h"
#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

// Drawings remembered per thread; past this the memory starts afresh.
constexpr std::size_t kMaxRememberedDrawings = 256;

Aabb2 storedContentBox(const Document& drawing) {
  // The store's bounds cache fills on demand; measuring leaves the drawing as it is.
  GeometryStore& store = const_cast<GeometryStore&>(drawing.store);
  Aabb2 box;
  for (const std::uint64_t id : store.entityIds())
    box.include(store.entityBounds(id));
  walkBlockLeaves(drawing.blocks, 0, [&](const BlockLeaf& leaf) {
    box.include(transformBox(store.entityBounds(leaf.entityId), leaf.placement));
  });
  return box;
}

}  // namespace

Aabb2 drawingContentBox(const Document& drawing) {
  using Stamps = std::pair<std::uint64_t, std::uint64_t>;
  thread_local std::map<Stamps, Aabb2> remembered;
  const Stamps stamps{drawing.store.revision, drawing.blocks.revisionStamp()};
  Aabb2 box;
  if (const auto found = remembered.find(stamps); found != remembered.end()) {
    box = found->second;
  } else {
    box = storedContentBox(drawing);
    // The whole map is dropped when a new pair arrives with 256 held.
    if (remembered.size() >= kMaxRememberedDrawings) remembered.clear();
    remembered.emplace(stamps, box);
  }
  // Added after the lookup because the stamps do not cover the imported content.
  if (drawing.semanticStore) box.include(drawing.semanticStore->worldBounds());
  return box;
}

}  // namespace kv
