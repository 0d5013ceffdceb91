// Counting and bounding the visible content of a document, block content included.
#include "document/visible_content.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

// Below this many entities the content is measured on the calling thread alone: starting the
// workers would cost more than they save.
constexpr std::size_t kParallelEntities = 1 << 16;
constexpr std::size_t kIdsPerTask = 1 << 14;

// A ray counts only its base point in the content.
Aabb2 rayContentBox(const LineRecord& ray) {
  Aabb2 box;
  box.expand(ray.a);
  return box;
}

// The box of one entity for content measurement.
Aabb2 contentBox(GeometryStore& store, std::uint64_t id) {
  if (const std::optional<LineRecord> line = store.findLine(id); line && line->isRay)
    return rayContentBox(*line);
  return store.entityBounds(id);
}

// What one task finds of its ids: rays are counted by their base point; every other entity
// shown on its own is left for the store to measure. An entity marked invisible is kept in the
// drawing, so it counts, but it adds nothing to the bounds.
struct TaskContent {
  std::uint64_t count = 0;
  Aabb2 bounds;
  bool hasRays = false;
  std::vector<std::uint64_t> measured;
};

TaskContent splitIds(const GeometryStore& store, std::span<const std::uint64_t> ids) {
  TaskContent content;
  for (const std::uint64_t id : ids) {
    const std::optional<LineRecord> line = store.findLine(id);
    const bool ray = line && line->isRay;
    content.hasRays |= ray;
    const std::uint16_t flags = store.entityStyleOrDefault(id).flags;
    if ((flags & kStyleNotShownAlone) != 0) continue;
    if ((flags & kStyleInvisible) != 0) {
      ++content.count;
      continue;
    }
    if (!ray) {
      content.measured.push_back(id);
      continue;
    }
    const Aabb2 box = rayContentBox(*line);
    if (!box.isValid()) continue;
    content.bounds.include(box);
    ++content.count;
  }
  return content;
}

// Plain entities in id order: the count and bounds of those shown on their own, and whether
// any is a ray.
TaskContent measurePlainEntities(GeometryStore& store, std::uint32_t threads) {
  // Nothing below changes the id list, so it is read in place.
  const std::span<const std::uint64_t> ids = store.entityIds();
  // Without workers the pool runs every task on the calling thread.
  platform::WorkerPool pool(ids.size() >= kParallelEntities ? std::max(threads, 1u) - 1 : 0);
  std::vector<TaskContent> tasks((ids.size() + kIdsPerTask - 1) / kIdsPerTask);
  pool.run(tasks.size(), [&](std::uint64_t task) {
    const std::size_t first = task * kIdsPerTask;
    tasks[task] = splitIds(store, ids.subspan(first, std::min(kIdsPerTask, ids.size() - first)));
  });
  TaskContent result;
  std::vector<std::uint64_t> measured;
  for (const TaskContent& task : tasks) {
    result.count += task.count;
    result.bounds.include(task.bounds);
    result.hasRays |= task.hasRays;
    measured.insert(measured.end(), task.measured.begin(), task.measured.end());
  }
  for (const Aabb2& box : store.entityBoundsOf(measured, pool)) {
    if (!box.isValid()) continue;
    result.bounds.include(box);
    ++result.count;
  }
  return result;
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

VisibleContent measureVisibleContent(Document& document, std::uint32_t threads) {
  GeometryStore& store = document.store;
  const TaskContent plain = measurePlainEntities(store, threads);
  VisibleContent result{plain.count, plain.bounds};
  const bool hasRays = plain.hasRays;

  const BlockTree& tree = document.blocks;
  BlockContentCounter counter(tree);
  for (const BlockInstance& instance : tree.instances()) {
    if (instance.parentInstanceId != 0) continue;
    const BlockDefinition* definition = tree.findDefinition(instance.definitionId);
    if (definition == nullptr) continue;
    result.count += counter.countEntities(instance.definitionId);
    // Definition bounds leave out the content marked invisible; an invisible insert shows none.
    if ((instance.insertStyle.flags & kStyleInvisible) != 0) continue;
    if (hasRays) {
      walkBlockLeaves(tree, instance.instanceId, [&](const BlockLeaf& leaf) {
        if ((store.entityStyleOrDefault(leaf.entityId).flags & kStyleInvisible) != 0) return;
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
