// Lock tests of block instances and of the content they show.
#include "core/blocks/block_tree.h"

namespace kv {

bool BlockTree::isInstanceLocked(std::uint64_t instanceId) const {
  std::uint64_t current = instanceId;
  // A parent chain cannot be longer than the instance count; a longer walk is a cycle.
  const std::size_t stepLimit = instances_.size() + 1;
  for (std::size_t step = 0; step < stepLimit && current != 0; ++step) {
    const BlockInstance* instance = findInstance(current);
    if (instance == nullptr) return false;
    if (instance->locked != 0) return true;
    if (instance->parentComponentId != 0) {
      const BlockComponent* component = findComponent(instance->parentComponentId);
      if (component != nullptr && component->locked != 0) return true;
    }
    current = instance->parentInstanceId;
  }
  return false;
}

bool BlockTree::isLockedAt(std::uint64_t instanceId, std::uint64_t entityId) const {
  if (instanceId == 0 || entityId == 0) return false;
  if (isInstanceLocked(instanceId)) return true;
  const BlockInstance* instance = findInstance(instanceId);
  if (instance == nullptr) return false;
  const BlockDefinition* definition = findDefinition(instance->definitionId);
  if (definition == nullptr) return false;
  for (const BlockComponent& component : definition->components) {
    if (component.kind == kBlockComponentEntity && component.entityId == entityId) {
      return component.locked != 0;
    }
  }
  return false;
}

}  // namespace kv
