// Whether the content a block instance shows is locked inside it.
#include "core/blocks/block_tree.h"

namespace kv {

// Looks only at the components of the instance's own definition, so an entity that sits in a
// nested definition gives false unless the instance itself is locked.
bool BlockTree::isLockedAt(std::uint64_t instanceId, std::uint64_t entityId) const {
  if (instanceId == 0 || entityId == 0) return false;
  if (isInstanceLocked(instanceId)) return true;
  const BlockInstance* instance = findInstance(instanceId);
  if (instance == nullptr) return false;
  const BlockDefinition* definition = findDefinition(instance->definitionId);
  if (definition == nullptr) return false;
  for (const BlockComponent& component : definition->components) {
    if (component.kind == kBlockComponentEntity && component.entityId == entityId) {
      // The first component showing the entity decides, even if a later one shows it too.
      return component.locked != 0;
    }
  }
  return false;
}

}  // namespace kv
