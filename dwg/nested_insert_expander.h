// Creating the child block instances of a placed instance: one per nested INSERT component of
// the definition it places, recursively, so the block model holds the whole instance tree.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

class BlockTree;
struct DwgValidationReport;

// Definitions nest at most this deep below a top-level instance (depths 0 to 64 expand).
inline constexpr std::uint64_t kMaxNestedInsertDepth = 64;

// Lives for one top-level instance. The report (may be null) counts each child created. The
// instance budget (may be null: unlimited) is shared with the caller: each child takes one, and
// expansion stops where none is left, so a wide ladder of nested blocks cannot ask for billions.
class NestedInsertExpander {
 public:
  NestedInsertExpander(BlockTree& blocks, DwgValidationReport* report,
                       std::uint64_t* instancesLeft = nullptr);

  // True when at least one child instance was created directly under parentInstance. A missing
  // definition, a definition already being expanded, the depth limit or an exhausted budget end
  // the branch; exceptions of BlockTree::addInstance pass to the caller.
  bool expand(std::uint64_t parentInstance, std::uint32_t definitionId, std::uint64_t depth);

 private:
  BlockTree& blocks_;
  DwgValidationReport* report_;
  std::uint64_t* instancesLeft_;
  std::vector<std::uint32_t> path_;  // definitions being expanded, outermost first
};

}  // namespace kv
