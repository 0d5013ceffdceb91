#include "dxf/import/internal/block_reference_cycle.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_tree.h"

namespace kv::dxf_internal {
namespace {

// The definitions from a start to the target through nested INSERTs, both included, within the
// depth the block tree's reach test looks. A definition explored in vain at some depth is not
// explored again at that depth or deeper, so shared definitions are walked once, not once per
// path.
class PathSearch {
 public:
  PathSearch(const BlockTree& tree, std::uint32_t target) : tree_(tree), target_(target) {}

  bool find(std::uint32_t from, std::uint32_t depth) {
    if (depth > kMaxDefinitionReachDepth) return false;
    path_.push_back(from);
    if (from == target_) return true;
    const auto explored = failedAtDepth_.find(from);
    const BlockDefinition* definition = tree_.findDefinition(from);
    if ((explored == failedAtDepth_.end() || explored->second > depth) && definition != nullptr) {
      for (const BlockComponent& component : definition->components) {
        if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
        if (find(component.definitionId, depth + 1)) return true;
      }
      failedAtDepth_[from] = depth;
    }
    path_.pop_back();
    return false;
  }

  const std::vector<std::uint32_t>& path() const { return path_; }

 private:
  const BlockTree& tree_;
  std::uint32_t target_;
  std::vector<std::uint32_t> path_;
  std::unordered_map<std::uint32_t, std::uint32_t> failedAtDepth_;
};

}  // namespace

std::string blockReferenceCycle(const BlockTree& tree, std::uint32_t parent, std::uint32_t child) {
  const auto nameOf = [&tree](std::uint32_t id) {
    const BlockDefinition* definition = tree.findDefinition(id);
    return definition != nullptr ? definition->name : std::string();
  };
  std::vector<std::string> names;
  PathSearch search(tree, parent);
  // The path from child to parent, closed by the INSERT of child in parent; just the one block
  // when it inserts itself.
  if (child != parent && search.find(child, 0)) {
    for (const std::uint32_t id : search.path())
      names.push_back(nameOf(id));
  } else {
    names.push_back(nameOf(parent));
  }
  std::rotate(names.begin(), std::min_element(names.begin(), names.end()), names.end());
  std::string text = "block reference cycle: ";
  for (const std::string& name : names)
    text += name + " -> ";
  return text + names.front();
}

}  // namespace kv::dxf_internal
