// Counting and bounding the visible content of a document, block content included.
#include "document/visible_content.h"

#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"

namespace kv {
namespace {

// The box of one entity for content measurement: a ray counts only its base point.
Aabb2 contentBox(GeometryStore& store, std::uint64_t id) {
  if (const std::optional<LineRecord> line = store.findLine(id); line && line->isRay) {
    Aabb2 box;
    box.expand(line->a);
    return box;
  }
  return store.entityBounds(id);
}

}  // namespace

BlockContentCounter::BlockContentCounter(const BlockTree& tree) : tree_(tree) {
  memo_.reserve(tree.definitions().size() + 1);
  inProgress_.reserve(tree.definitions().size() + 1);
}

std::uint64_t BlockContentCounter::countEntities(std::uint32_t definitionId) {
  if (const auto found = memo_.find(definitionId); found != memo_.end()) return found->second;
  if (!inProgress_.insert(definitionId).second) return 0;
  const BlockDefinition* definition = tree_.findDefinition(definitionId);
  if (definition == nullptr) {
    inProgress_.erase(definitionId);
    return 0;
  }
  std::unordered_set<std::uint64_t> ids;
  for (const std::uint64_t id : definition->memberEntityIds) {
    if (id != 0) ids.insert(id);
  }
  std::uint64_t count = ids.size();
  for (const BlockComponent& component : definition->components) {
    if (component.kind == kBlockComponentEntity && component.entityId != 0 &&
        ids.insert(component.entityId).second) {
      ++count;
    } else if (component.kind == kBlockComponentNestedInsert && component.definitionId != 0) {
      count += countEntities(component.definitionId);
    }
  }
  inProgress_.erase(definitionId);
  memo_[definitionId] = count;
  return count;
}

VisibleContent measureVisibleContent(Document& document) {
  VisibleContent result;
  GeometryStore& store = document.store;
  const std::vector<std::uint64_t> ids(store.entityIds().begin(), store.entityIds().end());
  bool hasRays = false;
  for (const std::uint64_t id : ids) {
    if (const std::optional<LineRecord> line = store.findLine(id); line && line->isRay) {
      hasRays = true;
    }
    if ((store.entityStyleOrDefault(id).flags & kStyleNotShownAlone) != 0) continue;
    const Aabb2 box = contentBox(store, id);
    if (!box.isValid()) continue;
    result.bounds.include(box);
    ++result.count;
  }

  const BlockTree& tree = document.blocks;
  BlockContentCounter counter(tree);
  for (const BlockInstance& instance : tree.instances()) {
    if (instance.parentInstanceId != 0) continue;
    const BlockDefinition* definition = tree.findDefinition(instance.definitionId);
    if (definition == nullptr) continue;
    result.count += counter.countEntities(instance.definitionId);
    if (hasRays) {
      walkBlockLeaves(tree, instance.instanceId, [&](const BlockLeaf& leaf) {
        const Aabb2 box = contentBox(store, leaf.entityId);
        if (!(box.minX <= box.maxX && box.maxY >= box.minY)) return;
        result.bounds.expand(leaf.placement.apply({box.minX, box.minY}));
        result.bounds.expand(leaf.placement.apply({box.maxX, box.minY}));
        result.bounds.expand(leaf.placement.apply({box.maxX, box.maxY}));
        result.bounds.expand(leaf.placement.apply({box.minX, box.maxY}));
      });
      continue;
    }
    const std::array<float, 4>& b = definition->bounds;
    if (definition->boundsValid == 0 || b[2] < b[0] || b[3] < b[1]) continue;
    result.bounds.expand(instance.placement.apply({b[0], b[1]}));
    result.bounds.expand(instance.placement.apply({b[2], b[1]}));
    result.bounds.expand(instance.placement.apply({b[2], b[3]}));
    result.bounds.expand(instance.placement.apply({b[0], b[3]}));
  }
  return result;
}

}  // namespace kv
