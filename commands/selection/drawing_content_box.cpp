#include "commands/selection/drawing_content_box.h"

#include <cstdint>
#include <unordered_map>

#include "commands/selection/hit_testing.h"
#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"

namespace kv {
namespace {

// Drawings remembered per thread; past this the memory starts afresh.
constexpr std::size_t kMaxRememberedDrawings = 256;

struct RememberedBox {
  std::uint64_t storeRevision = 0;
  std::uint64_t treeStamp = 0;
  Aabb2 box;
};

}  // namespace

Aabb2 drawingContentBox(Document& drawing) {
  thread_local std::unordered_map<const Document*, RememberedBox> remembered;
  const std::uint64_t storeRevision = drawing.store.revision;
  const std::uint64_t treeStamp = drawing.blocks.revisionStamp();
  if (const auto found = remembered.find(&drawing); found != remembered.end() &&
                                                    found->second.storeRevision == storeRevision &&
                                                    found->second.treeStamp == treeStamp) {
    return found->second.box;
  }
  GeometryStore& store = drawing.store;
  Aabb2 box;
  for (const std::uint64_t id : store.entityIds())
    box.include(store.entityBounds(id));
  walkBlockLeaves(drawing.blocks, 0, [&](const BlockLeaf& leaf) {
    box.include(transformBox(store.entityBounds(leaf.entityId), leaf.placement));
  });
  if (remembered.size() >= kMaxRememberedDrawings) remembered.clear();
  remembered[&drawing] = {storeRevision, treeStamp, box};
  return box;
}

}  // namespace kv
