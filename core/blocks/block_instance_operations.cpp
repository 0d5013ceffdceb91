// Moving, copying, exploding and removing block instances, and instance clip boundaries.
#include "core/blocks/block_tree.h"

#include <algorithm>
#include <unordered_set>

#include "core/blocks/block_leaf_walk.h"
#include "core/store/entity_style.h"
#include "core/store/geometry_store.h"

namespace kv {
namespace {

constexpr std::uint8_t kTextEntityKind = 8;

}  // namespace

// Applies a map given in world coordinates. The new world placement is brought back into the
// parent's coordinates before it is stored, and nested instances follow without a change because
// their placements are relative to this one. Nothing is written when the instance is missing or
// locked, or when the parent's placement has no inverse.
bool BlockTree::transformInstance(std::uint64_t instanceId, const AffineFunction2D& map) {
  BlockInstance* instance = findInstance(instanceId);
  if (instance == nullptr || isInstanceLocked(instanceId)) return false;
  AffineFunction2D placement = AffineFunction2D::compose(map, instanceWorldTransform(instanceId));
  if (instance->parentInstanceId != 0) {
    const auto parentInverse = instanceWorldTransform(instance->parentInstanceId).inverse();
    if (!parentInverse) return false;
    placement = AffineFunction2D::compose(*parentInverse, placement);
  }
  instance->placement = placement;
  bumpRevision();
  return true;
}

// Copies one instance and then its children, depth first, noting each new id in created so that
// the caller can undo the work. It returns 0 on failure and leaves the copies made so far for
// copyInstanceTransformed to erase.
std::uint64_t BlockTree::copyInstanceRecursive(std::uint64_t instanceId, std::uint64_t newParentId,
                                               const AffineFunction2D& map,
                                               std::vector<std::uint64_t>& created) {
  const BlockInstance* found = findInstance(instanceId);
  if (found == nullptr) return 0;
  // Held by value, so that its fields stay usable after addInstance has changed the instance
  // records.
  const BlockInstance source = *found;
  AffineFunction2D placement = AffineFunction2D::compose(map, instanceWorldTransform(instanceId));
  if (newParentId != 0) {
    const auto parentInverse = instanceWorldTransform(newParentId).inverse();
    if (!parentInverse) return 0;
    // For a child this gives back its old relative placement. With a shift of 5, a parent at 10
    // and its child at 12 go to 15 and 17, and 17 seen from the new parent is 2, as before.
    placement = AffineFunction2D::compose(*parentInverse, placement);
  }
  // The link to a component of the parent's definition is kept only when a nested instance is
  // copied under another instance; a copy at top level has no parent component.
  const std::uint64_t parentComponent =
      (source.parentInstanceId != 0 && newParentId != 0) ? source.parentComponentId : 0;
  const std::uint64_t copyId =
      addInstance(source.definitionId, placement, newParentId, parentComponent, source.handle);
  created.push_back(copyId);
  BlockInstance& copy = *findInstance(copyId);
  copy.locked = source.locked;
  copy.titleFields = source.titleFields;
  copy.attributeValues = source.attributeValues;
  copy.textSource = source.textSource;
  copy.clip = source.clip;
  copy.insertStyle = source.insertStyle;
  for (const std::uint64_t child : childInstances(instanceId)) {
    if (copyInstanceRecursive(child, copyId, map, created) == 0) return 0;
  }
  return copyId;
}

std::uint64_t BlockTree::copyInstanceTransformed(std::uint64_t instanceId,
                                                 std::uint64_t newParentId,
                                                 const AffineFunction2D& map) {
  std::vector<std::uint64_t> created;
  std::uint64_t copyId = 0;
  try {
    copyId = copyInstanceRecursive(instanceId, newParentId, map, created);
  } catch (...) {
    // An exception gets the same cleanup as a failed copy before it goes on to the caller.
    eraseInstanceRecords(created);
    throw;
  }
  // A failed child copy must not leave a partial copy behind.
  if (copyId == 0) eraseInstanceRecords(created);
  return copyId;
}

std::uint64_t BlockTree::copyInstance(std::uint64_t instanceId, const AffineFunction2D& map) {
  if (findInstance(instanceId) == nullptr) return 0;
  // Parent 0 puts the copy at top level even when the source is nested, so its placement is the
  // mapped world placement.
  return copyInstanceTransformed(instanceId, 0, map);
}

std::vector<std::uint64_t> BlockTree::collectSubtrees(
    const std::vector<std::uint64_t>& roots) const {
  std::vector<std::uint64_t> collected;
  // Shared by all roots, so a root that lies inside another root's subtree is collected once.
  std::unordered_set<std::uint64_t> seen;
  for (const std::uint64_t root : roots) {
    std::vector<std::uint64_t> stack{root};
    while (!stack.empty()) {
      const std::uint64_t id = stack.back();
      stack.pop_back();
      if (!seen.insert(id).second) continue;
      collected.push_back(id);
      const std::vector<std::uint64_t> children = childInstances(id);
      // Pushed in reverse, so the first child is popped first and the result keeps the order of
      // childInstances, parents before children.
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  return collected;
}

void BlockTree::eraseInstanceRecords(const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return;
  const std::unordered_set<std::uint64_t> doomed(ids.begin(), ids.end());
  for (const std::uint64_t id : ids)
    instanceTransforms3d_.erase(id);
  std::erase_if(instances_, [&](const BlockInstance& instance) {
    return doomed.count(instance.instanceId) != 0;
  });
  // Erasing shifts the remaining records, so the indexes must be rebuilt before the next lookup.
  rebuildIndexes();
  bumpRevision();
}

// Replaces top-level instances by copies of their leaf entities in the store. All checks come
// before the first copy, and the instance records are erased only after every walk has succeeded,
// so a refusal or a failed copy leaves the instances as they were. The ids of the new entities are
// appended to newEntityIds on success only.
bool BlockTree::explodeInstances(const std::vector<std::uint64_t>& instanceIds,
                                 GeometryStore& store, std::vector<std::uint64_t>* newEntityIds) {
  if (instanceIds.empty()) return false;
  std::vector<std::uint64_t> listed = instanceIds;
  std::sort(listed.begin(), listed.end());
  // An id listed twice would otherwise have its leaves copied twice.
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  for (const std::uint64_t id : listed) {
    const BlockInstance* instance = findInstance(id);
    if (instance == nullptr || instance->parentInstanceId != 0 || isInstanceLocked(id)) {
      return false;
    }
  }
  const std::vector<std::uint64_t> collected = collectSubtrees(listed);
  // A lock on a nested instance refuses the whole call, not just that part of it.
  for (const std::uint64_t id : collected) {
    if (isInstanceLocked(id)) return false;
  }

  std::vector<std::uint64_t> created;
  bool failed = false;
  const BlockLeafVisitor copyLeaf = [&](const BlockLeaf& leaf) {
    // The visitor returns nothing and cannot end the walk, so after a failure the remaining leaves
    // are passed over here.
    if (failed || !store.containsEntity(leaf.entityId)) return;
    const std::uint64_t copy =
        store.duplicateTransformed(leaf.entityId, placementMatrix(leaf.placement));
    if (copy == 0) {
      failed = true;
      return;
    }
    created.push_back(copy);
    // Only a copy that is a text can take the attribute value of this insert in place of the
    // definition's string.
    if (leaf.attributeValue != nullptr && store.entityKind(copy) == kTextEntityKind) {
      store.setTextString(copy, *leaf.attributeValue);
    }
    EntityStyle style = store.entityStyleOrDefault(copy);
    // A copied attribute definition is a text of its own now.
    style.flags = static_cast<std::uint16_t>(style.flags &
                                             ~(kStyleNotShownAlone | kStyleAttributeValuesHidden));
    // What an invisible insert placed, and an invisible attribute value, stays hidden once it
    // stands on its own.
    if (leaf.markedInvisible) style.flags |= kStyleInvisible;
    store.setEntityStyle(copy, style);
  };
  for (const std::uint64_t id : listed) {
    walkEveryBlockLeaf(*this, id, copyLeaf);
    if (failed) {
      // Takes back the copies from every instance walked so far, not only from the one that
      // failed.
      for (const std::uint64_t entity : created) {
        if (store.containsEntity(entity)) store.eraseEntity(entity);
      }
      return false;
    }
  }
  eraseInstanceRecords(collected);
  if (newEntityIds != nullptr) {
    newEntityIds->insert(newEntityIds->end(), created.begin(), created.end());
  }
  return true;
}

bool BlockTree::removeInstance(std::uint64_t instanceId) {
  if (findInstance(instanceId) == nullptr || isInstanceLocked(instanceId)) return false;
  std::vector<std::uint64_t> collected{instanceId};
  std::unordered_set<std::uint64_t> seen{instanceId};
  // The list grows while it is read, so the loop goes by index; it ends once no new child turns
  // up.
  for (std::size_t i = 0; i < collected.size(); ++i) {
    for (const std::uint64_t child : childInstances(collected[i])) {
      if (seen.insert(child).second) collected.push_back(child);
    }
  }
  eraseInstanceRecords(collected);
  return true;
}

bool BlockTree::setInstanceClip(std::uint64_t instanceId, bool enabled, bool inverted,
                                std::span<const Vec2> polygon) {
  BlockInstance* instance = findInstance(instanceId);
  if (instance == nullptr) return false;
  // The generation goes up by one on each call, so a new clip can be told from the one before even
  // when its polygon is the same.
  instance->clip = makeClipStackEntry(enabled, inverted, polygon, instance->clip.generation + 1);
  bumpRevision();
  return true;
}

// Null when there is no such instance. The pointer leads into the stored record, so it must not be
// kept across calls that add or erase instances.
const XclipBoundary* BlockTree::instanceClip(std::uint64_t instanceId) const {
  const BlockInstance* instance = findInstance(instanceId);
  return instance != nullptr ? &instance->clip : nullptr;
}

}  // namespace kv
