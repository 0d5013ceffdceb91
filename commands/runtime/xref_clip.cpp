#include "commands/runtime/xref_clip.h"

#include "document/document.h"

namespace kv {

std::vector<std::uint64_t> xrefInstancesInScope(const Document& document) {
  const std::uint64_t edited = document.activeBlockEditInstance();
  std::vector<std::uint64_t> ids;
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (!document.isXrefInstance(instance.instanceId)) continue;
    if (edited != 0 ? instance.parentInstanceId != edited
                    : !document.isInWorkingScope(instance.instanceId)) {
      continue;
    }
    ids.push_back(instance.instanceId);
  }
  return ids;
}

std::size_t Document::selectXrefInstances() {
  std::vector<std::uint64_t> ids = xrefInstancesInScope(*this);
  const std::size_t count = ids.size();
  clearSelection();
  setInstanceSelection(std::move(ids));
  return count;
}

}  // namespace kv
