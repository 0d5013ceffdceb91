// Walks over the block graph: reach and cycle tests, and world placements of instances.
#include "core/blocks/block_tree.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace kv {

namespace {

// White is not yet entered, grey is on the current stack, and black is finished with everything
// below it. Only meeting a grey definition again closes a cycle.
enum class Colour : std::uint8_t { kWhite, kGrey, kBlack };

// Initial capacity of the explicit depth-first stacks.
constexpr std::size_t kInitialWalkStack = 256;

}  // namespace

std::vector<std::uint32_t> BlockTree::definitionPath(std::uint32_t from,
                                                     std::uint32_t target) const {
  if (from == 0 || target == 0) return {};
  // A definition reaches itself by a path of one id, without being looked up, so callers see a
  // self-insert as reachable.
  if (from == target) return {from};
  // Each definition is entered once: a definition left without finding the target cannot find
  // it on another path, so the walk is linear in the graph whatever its depth or sharing.
  std::unordered_set<std::uint32_t> entered{from};
  struct Frame {
    const BlockDefinition* definition;
    std::size_t nextComponent;
  };
  std::vector<Frame> stack;
  stack.reserve(std::min(definitions_.size(), kInitialWalkStack));
  if (const BlockDefinition* start = findDefinition(from)) stack.push_back({start, 0});
  while (!stack.empty()) {
    // The push_back below can move the frames, so nextComponent is advanced through this reference
    // first and top is not used after the push.
    Frame& top = stack.back();
    const std::vector<BlockComponent>& components = top.definition->components;
    if (top.nextComponent >= components.size()) {
      stack.pop_back();
      continue;
    }
    const BlockComponent& component = components[top.nextComponent++];
    if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
    if (component.definitionId == target) {
      // The stack holds the route from the start down to the owner of this component, so its ids
      // followed by target are the whole path.
      std::vector<std::uint32_t> path;
      path.reserve(stack.size() + 1);
      for (const Frame& frame : stack)
        path.push_back(frame.definition->id);
      path.push_back(target);
      return path;
    }
    if (!entered.insert(component.definitionId).second) continue;
    // A component whose definition is not in the tree is a dead end here; definitionGraphDefect is
    // the walk that reports it.
    if (const BlockDefinition* next = findDefinition(component.definitionId))
      stack.push_back({next, 0});
  }
  return {};
}

bool BlockTree::definitionReaches(std::uint32_t from, std::uint32_t target) const {
  return !definitionPath(from, target).empty();
}

BlockTree::DefinitionGraphDefect BlockTree::definitionGraphDefect() const {
  std::vector<Colour> colour(definitions_.size(), Colour::kWhite);
  struct Frame {
    std::size_t definition;
    std::size_t nextComponent;
  };
  std::vector<Frame> stack;
  stack.reserve(std::min(definitions_.size(), kInitialWalkStack));
  // Each definition is tried as a root, since a defect may lie among blocks that no earlier root
  // reaches. The walk stops at the first defect it meets, so the result holds either a missing
  // definition or one cycle.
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
      if (target == nullptr || *target >= definitions_.size()) {
        return {definitions_[top.definition].id, component.definitionId, {}};
      }
      const std::size_t next = *target;
      if (colour[next] == Colour::kGrey) {
        // The grey definitions on the stack from next upwards are the ring.
        DefinitionGraphDefect defect;
        bool inRing = false;
        // With A, B, C on the stack and C placing B, the ring starts at B and comes out as B, C; A
        // only leads to it.
        for (const Frame& frame : stack) {
          inRing = inRing || frame.definition == next;
          if (inRing) defect.cycle.push_back(definitions_[frame.definition].id);
        }
        return defect;
      }
      // A black definition was walked to its end without a defect, so a block placed from several
      // others is neither walked again nor taken for a cycle.
      if (colour[next] == Colour::kBlack) continue;
      colour[next] = Colour::kGrey;
      stack.push_back({next, 0});
    }
  }
  return {};
}

bool BlockTree::definitionGraphIsAcyclic() const {
  const DefinitionGraphDefect defect = definitionGraphDefect();
  return defect.missingDefinitionId == 0 && defect.cycle.empty();
}

AffineFunction2D BlockTree::instanceWorldTransform(std::uint64_t instanceId) const {
  std::array<std::uint64_t, kMaxInstanceChain> ids{};
  std::array<const BlockInstance*, kMaxInstanceChain> chain{};
  std::size_t count = 0;
  std::uint64_t current = instanceId;
  // The climb ends at a top-level instance, at a repeated id or at the array size, so a parent
  // chain that loops cannot hang it.
  while (current != 0 && count < kMaxInstanceChain) {
    bool repeated = false;
    for (std::size_t i = 0; i < count && !repeated; ++i)
      repeated = ids[i] == current;
    if (repeated) break;
    const BlockInstance* instance = findInstance(current);
    // A missing instance anywhere up the chain gives the identity, not the product of the
    // placements found so far.
    if (instance == nullptr) return AffineFunction2D{};
    ids[count] = current;
    chain[count] = instance;
    ++count;
    current = instance->parentInstanceId;
  }
  AffineFunction2D world;
  if (count == 0) return world;
  world = chain[0]->placement;
  // The chain runs from the innermost instance outwards, and each parent's placement is applied
  // after what it contains: for c in b in a the result is a(b(c(p))).
  for (std::size_t i = 1; i < count; ++i)
    world = AffineFunction2D::compose(chain[i]->placement, world);
  return world;
}

}  // namespace kv
