/*
 * Counts the block instances that one placement of a definition expands to, following nested
 * INSERTs recursively in 128-bit arithmetic that stays at its largest value instead of wrapping.
 * Results are cached per definition and level, so a shared definition is not walked again for each
 * path that reaches it.
 */
#include "dxf/import/internal/nested_instance_count.h"

#include <algorithm>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"

namespace kv::dxf_internal {

DxfInstanceCount saturatingAdd(DxfInstanceCount a, DxfInstanceCount b) {
  DxfInstanceCount sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kSaturatedInstanceCount : sum;
}

DxfInstanceCount saturatingMultiply(DxfInstanceCount a, DxfInstanceCount b) {
  DxfInstanceCount product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kSaturatedInstanceCount : product;
}

std::string instanceCountText(DxfInstanceCount count) {
  std::string digits;
  DxfInstanceCount rest = count;
  // Runs at least once so that a count of 0 still gives a digit.
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(rest % 10)));
    rest /= 10;
  } while (rest != 0);
  std::reverse(digits.begin(), digits.end());
  return count == kSaturatedInstanceCount ? "at least " + digits : digits;
}

DxfInstanceCount NestedInstanceCounter::below(const BlockTree& tree, std::uint32_t definitionId) {
  return belowAtLevel(tree, definitionId, 0);
}

DxfInstanceCount NestedInstanceCounter::belowAtLevel(const BlockTree& tree,
                                                     std::uint32_t definitionId,
                                                     std::uint32_t level) {
  // The walk enters levels 0 to kMaxBlockLeafDepth; an instance of the last places nothing.
  if (level >= kMaxBlockLeafDepth) return 0;
  // The level takes the low 8 bits: definition 5 at level 2 gives 5 * 256 + 2 = 1282. It is part
  // of the key because the same definition can count fewer instances nearer the depth limit.
  const std::uint64_t key = std::uint64_t{definitionId} << 8 | level;
  if (const auto found = counted_.find(key); found != counted_.end()) return found->second;
  DxfInstanceCount count = 0;
  if (const BlockDefinition* definition = tree.findDefinition(definitionId)) {
    for (const BlockComponent& component : definition->components) {
      if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
      // One for the nested instance itself plus those below it: two INSERTs of a block that holds
      // one empty block give 2 * (1 + 1) = 4.
      count = saturatingAdd(
          count, saturatingAdd(1, belowAtLevel(tree, component.definitionId, level + 1)));
    }
  }
  counted_.emplace(key, count);
  return count;
}

}  // namespace kv::dxf_internal
