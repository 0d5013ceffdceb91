// Walks over the block graph: reach and cycle tests, and world placements of instances.
#include "core/blocks/block_tree.h"

#include <array>
#include <unordered_map>

namespace kv {

namespace {

// Depth-limited reach with a memo of the shallowest depth at which each definition was
// explored without finding the target: exploring it again deeper can only fail too, so shared
// sub-graphs are walked once instead of once per path.
class ReachSearch {
 public:
  ReachSearch(const BlockTree& tree, std::uint32_t target) : tree_(tree), target_(target) {}

  bool reaches(std::uint32_t from, std::uint32_t depth) {
    if (from == 0 || depth > kMaxDefinitionReachDepth) return false;
    if (from == target_) return true;
    const auto explored = failedAtDepth_.find(from);
    if (explored != failedAtDepth_.end() && explored->second <= depth) return false;
    const BlockDefinition* definition = tree_.findDefinition(from);
    if (definition == nullptr) return false;
    for (const BlockComponent& component : definition->components) {
      if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
      if (component.definitionId == target_ || reaches(component.definitionId, depth + 1))
        return true;
    }
    failedAtDepth_[from] = depth;
    return false;
  }

 private:
  const BlockTree& tree_;
  std::uint32_t target_;
  std::unordered_map<std::uint32_t, std::uint32_t> failedAtDepth_;
};

enum class Colour : std::uint8_t { kWhite, kGrey, kBlack };

// Initial capacity of the explicit depth-first stack.
constexpr std::size_t kInitialWalkStack = 256;

}  // namespace

bool BlockTree::definitionReaches(std::uint32_t from, std::uint32_t target,
                                  std::uint32_t depth) const {
  if (target == 0) return false;
  return ReachSearch(*this, target).reaches(from, depth);
}

bool BlockTree::definitionGraphIsAcyclic() const {
  std::vector<Colour> colour(definitions_.size(), Colour::kWhite);
  struct Frame {
    std::size_t definition;
    std::size_t nextComponent;
  };
  std::vector<Frame> stack;
  stack.reserve(std::min(definitions_.size(), kInitialWalkStack));
  for (std::size_t root = 0; root < definitions_.size(); ++root) {
    if (colour[root] != Colour::kWhite) continue;
    colour[root] = Colour::kGrey;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::vector<BlockComponent>& components = definitions_[top.definition].components;
      if (top.nextComponent >= components.size()) {
        colour[top.definition] = Colour::kBlack;
        stack.pop_back();
        continue;
      }
      const BlockComponent& component = components[top.nextComponent++];
      if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
      const std::size_t* target = definitionIndex_.lookUp(component.definitionId);
      if (target == nullptr || *target >= definitions_.size()) return false;
      const std::size_t next = *target;
      if (colour[next] == Colour::kGrey) return false;
      if (colour[next] == Colour::kBlack) continue;
      colour[next] = Colour::kGrey;
      stack.push_back({next, 0});
    }
  }
  return true;
}

AffineFunction2D BlockTree::instanceWorldTransform(std::uint64_t instanceId) const {
  std::array<std::uint64_t, kMaxInstanceChain> ids{};
  std::array<const BlockInstance*, kMaxInstanceChain> chain{};
  std::size_t count = 0;
  std::uint64_t current = instanceId;
  while (current != 0 && count < kMaxInstanceChain) {
    bool repeated = false;
    for (std::size_t i = 0; i < count && !repeated; ++i)
      repeated = ids[i] == current;
    if (repeated) break;
    const BlockInstance* instance = findInstance(current);
    if (instance == nullptr) return AffineFunction2D{};
    ids[count] = current;
    chain[count] = instance;
    ++count;
    current = instance->parentInstanceId;
  }
  AffineFunction2D world;
  if (count == 0) return world;
  world = chain[0]->placement;
  for (std::size_t i = 1; i < count; ++i)
    world = AffineFunction2D::compose(chain[i]->placement, world);
  return world;
}

}  // namespace kv
