// How deep a drawing's blocks nest, and the refusal of a drawing nested deeper than its blocks
// can be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

class BlockTree;

// Every walk over placed blocks (drawing, bounds, selection, every export) follows at least this
// many levels of definitions, each placing the next. A drawing nested deeper is refused on the
// way in rather than shown in part.
inline constexpr std::size_t kMaxBlockNestingLevels = 64;

struct BlockNesting {
  // Definitions in the longest chain of nested inserts; 0 without definitions.
  std::size_t levels = 0;
  // The definition at the top of that chain.
  std::uint32_t topDefinitionId = 0;
};

// The longest chain over the whole graph, walked once; the graph must hold no cycle (a ring
// counts as if its repeat ended it).
BlockNesting deepestBlockNesting(const BlockTree& tree);

// "block nesting of N levels under block NAME (limit 64)" when the deepest chain passes
// kMaxBlockNestingLevels; empty otherwise.
std::string blockNestingRefusal(const BlockTree& tree);

}  // namespace kv
