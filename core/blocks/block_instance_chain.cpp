// The tests that follow an instance up through the inserts it lies in: locks and invisibility.
#include "core/blocks/block_tree.h"

namespace kv {

bool BlockTree::anyUpTheChain(
    std::uint64_t instanceId,
    const std::function<bool(const BlockInstance&, const BlockComponent*)>& test) const {
  std::uint64_t current = instanceId;
  const std::size_t stepLimit = instances_.size() + 1;
  for (std::size_t step = 0; step < stepLimit && current != 0; ++step) {
    const BlockInstance* instance = findInstance(current);
    if (instance == nullptr) return false;
    const BlockComponent* component =
        instance->parentComponentId != 0 ? findComponent(instance->parentComponentId) : nullptr;
    if (test(*instance, component)) return true;
    current = instance->parentInstanceId;
  }
  return false;
}

bool BlockTree::isInstanceLocked(std::uint64_t instanceId) const {
  return anyUpTheChain(
      instanceId, [](const BlockInstance& instance, const BlockComponent* component) {
        return instance.locked != 0 || (component != nullptr && component->locked != 0);
      });
}

bool BlockTree::isInstanceInvisible(std::uint64_t instanceId) const {
  return anyUpTheChain(instanceId,
                       [](const BlockInstance& instance, const BlockComponent* component) {
                         // A top-level instance carries its insert's style; a nested one takes its
                         // component's.
                         const EntityStyle& insertStyle =
                             component != nullptr ? component->insertStyle : instance.insertStyle;
                         return (insertStyle.flags & kStyleInvisible) != 0;
                       });
}

}  // namespace kv
