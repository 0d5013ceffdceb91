// Counting the block instances that one placement of a definition places through its nested
// INSERTs: every walk over a drawing's leaves visits each of them, though the document holds them
// only once, in the definitions.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kv {
class BlockTree;
}

namespace kv::dxf_internal {

// Wide enough for 64 levels of nesting two INSERTs wide, exactly; counts beyond it saturate.
using DxfInstanceCount = unsigned __int128;

inline constexpr DxfInstanceCount kSaturatedInstanceCount = ~DxfInstanceCount{0};

DxfInstanceCount saturatingAdd(DxfInstanceCount a, DxfInstanceCount b);
DxfInstanceCount saturatingMultiply(DxfInstanceCount a, DxfInstanceCount b);

// The count in decimal; a saturated one as "at least " and the largest count.
std::string instanceCountText(DxfInstanceCount count);

// Counts through the levels the leaf walk enters. Keeps what it counted, so it serves a tree
// whose definitions no longer change, as once every block of an import has its components.
class NestedInstanceCounter {
 public:
  // The instances below one instance of the definition, that instance not included; 0 for a
  // missing definition.
  DxfInstanceCount below(const BlockTree& tree, std::uint32_t definitionId);

 private:
  DxfInstanceCount belowAtLevel(const BlockTree& tree, std::uint32_t definitionId,
                                std::uint32_t level);

  // By definition id and level.
  std::unordered_map<std::uint64_t, DxfInstanceCount> counted_;
};

}  // namespace kv::dxf_internal
