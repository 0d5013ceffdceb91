// Whether an instance lies under an insert marked invisible.
#include "core/blocks/block_tree.h"

namespace kv {

bool BlockTree::isInstanceInvisible(std::uint64_t instanceId) const {
  std::uint64_t current = instanceId;
  // A parent chain cannot be longer than the instance count; a longer walk is a cycle.
  const std::size_t stepLimit = instances_.size() + 1;
  for (std::size_t step = 0; step < stepLimit && current != 0; ++step) {
    const BlockInstance* instance = findInstance(current);
    if (instance == nullptr) return false;
    // A top-level instance carries its insert's style; a nested one takes its component's.
    const EntityStyle* insertStyle = &instance->insertStyle;
    if (instance->parentInstanceId != 0) {
      const BlockComponent* component = findComponent(instance->parentComponentId);
      if (component == nullptr) return false;
      insertStyle = &component->insertStyle;
    }
    if ((insertStyle->flags & kStyleInvisible) != 0) return true;
    current = instance->parentInstanceId;
  }
  return false;
}

}  // namespace kv
