#include "commands/runtime/block_edit_inverse.h"

#include "document/document.h"

namespace kv {

std::optional<AffineFunction2D> blockEditInverse(const Document& document) {
  const std::uint64_t instanceId = document.activeBlockEditInstance();
  if (instanceId == 0) return AffineFunction2D{};
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  if (!instance || !document.blocks.findDefinition(instance->definitionId)) return std::nullopt;
  return document.blocks.instanceWorldTransform(instanceId).inverse();
}

}  // namespace kv
