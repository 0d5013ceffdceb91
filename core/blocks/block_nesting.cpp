/*
 * Finds the longest chain of definitions placing one another through nested inserts and words a
 * refusal when it passes the limit. The search is depth first on a stack of its own, so deep
 * nesting cannot exhaust the call stack. Each definition is measured once, and its level count is
 * reused wherever it is placed again.
 */
#include "core/blocks/block_nesting.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_tree.h"

namespace kv {
namespace {

// Sentinel for a definition on the walk's stack: reaching it again is a ring, which adds nothing.
constexpr std::size_t kOnStack = 0;

}  // namespace

BlockNesting deepestBlockNesting(const BlockTree& tree) {
  std::unordered_map<std::uint32_t, std::size_t> levels;
  struct Frame {
    const BlockDefinition* definition;
    std::size_t nextComponent;
    std::size_t deepestChild;
  };
  std::vector<Frame> stack;
  BlockNesting deepest;
  for (const BlockDefinition& root : tree.definitions()) {
    if (levels.contains(root.id)) continue;
    levels[root.id] = kOnStack;
    stack.push_back({&root, 0, 0});
    while (!stack.empty()) {
      // Refers into the vector, so it must not be used after the push or pop further down.
      Frame& top = stack.back();
      const std::vector<BlockComponent>& components = top.definition->components;
      if (top.nextComponent >= components.size()) {
        // A definition without nested inserts counts 1, and one that places it counts 2.
        const std::size_t own = top.deepestChild + 1;
        levels[top.definition->id] = own;
        // On a tie the chain found first is kept.
        if (own > deepest.levels) deepest = {own, top.definition->id};
        stack.pop_back();
        if (!stack.empty()) stack.back().deepestChild = std::max(stack.back().deepestChild, own);
        continue;
      }
      // Advanced before any push, so the parent resumes at its next component once the child is
      // done.
      const BlockComponent& component = components[top.nextComponent++];
      if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
      if (const auto known = levels.find(component.definitionId); known != levels.end()) {
        // A definition still on the stack yields kOnStack, 0, and so leaves the maximum unchanged.
        top.deepestChild = std::max(top.deepestChild, known->second);
        continue;
      }
      const BlockDefinition* child = tree.findDefinition(component.definitionId);
      if (child == nullptr) continue;
      levels[child->id] = kOnStack;
      stack.push_back({child, 0, 0});
    }
  }
  return deepest;
}

std::string blockNestingRefusal(const BlockTree& tree) {
  const BlockNesting nesting = deepestBlockNesting(tree);
  if (nesting.levels <= kMaxBlockNestingLevels) return {};
  const BlockDefinition* top = tree.findDefinition(nesting.topDefinitionId);
  return "block nesting of " + std::to_string(nesting.levels) + " levels under block " +
         (top != nullptr ? top->name : std::string()) + " (limit " +
         std::to_string(kMaxBlockNestingLevels) + ")";
}

}  // namespace kv
