// The block leaf walk: nested inserts, child instances, attribute matches and the clip stack.
#include "core/blocks/block_leaf_walk.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/blocks/block_tree.h"

namespace kv {
namespace {

// Set in the ownerId of a clip that comes from a component, since component ids and instance ids
// are separate number spaces and both may hold 5. With the top bit set, component 5 becomes
// 0x8000000000000005 and cannot be taken for instance 5 where visit compares owners.
constexpr std::uint64_t kComponentOwnerBit = std::uint64_t{1} << 63;

bool isInvisible(const EntityStyle& insertStyle) {
  return (insertStyle.flags & kStyleInvisible) != 0;
}

// Walks definitions depth first, with visit and visitNested calling each other and visitLeaf at
// the ends. Exactly one of visitor_ and stoppable_ is set, and culling_ is null for a walk without
// pruning. The path, clip and insert stacks describe the chain down to the current definition, so
// each level must put back what it pushed before its sibling is walked. They hold pointers into
// the tree, which must not change during the walk.
class BlockLeafWalker {
 public:
  BlockLeafWalker(const BlockTree& tree, const BlockLeafVisitor& visitor,
                  const BlockLeafCulling* culling)
      : tree_(tree), visitor_(&visitor), culling_(culling) {
    clipStack_.reserve(8);
    insertStack_.reserve(8);
  }

  // Leaves visitor_ and culling_ null, which is why visitLeaf tests stoppable_ before it calls
  // through visitor_.
  BlockLeafWalker(const BlockTree& tree, StoppableBlockLeafVisitor& visitor)
      : tree_(tree), stoppable_(&visitor) {
    clipStack_.reserve(8);
    insertStack_.reserve(8);
  }

  // Also walks what inserts marked invisible place, marking those leaves.
  void includeInvisible() { includeInvisible_ = true; }

  bool stopped() const { return stopped_; }

  // instance is the record of instanceId, or null when there is none.
  void visit(std::uint32_t definitionId, const BlockInstance* instance, std::uint64_t instanceId,
             const AffineFunction2D& placement, const std::vector<BlockAttributeValue>* attributes,
             std::size_t depth) {
    // Level 64 is still walked: path_ has 65 entries, so a greater depth would write past its end.
    if (depth > kMaxBlockLeafDepth) return;
    // Only the first depth entries belong to the current chain; those after it are left over from
    // branches already walked. A definition found there contains itself and is skipped, while one
    // placed twice side by side is walked both times.
    if (std::find(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(depth),
                  definitionId) != path_.begin() + static_cast<std::ptrdiff_t>(depth)) {
      return;
    }
    const BlockDefinition* definition = findDefinition(definitionId);
    if (definition == nullptr) return;
    const std::size_t savedSize = clipStack_.size();
    if (instance != nullptr && instance->clip.isActive() &&
        (clipStack_.empty() || clipStack_.back().ownerId != instanceId)) {
      clipStack_.push_back({&instance->clip, placement, instanceId});
    }
    // Tested after the push above, so that the instance's own clip can cull too; the early return
    // therefore has to take that clip off again.
    if (culling_ != nullptr && isCulled(*definition, placement, attributes)) {
      clipStack_.resize(savedSize);
      return;
    }
    // Set before the loop, as the nested visits search this entry for repeats.
    path_[depth] = definitionId;
    for (const BlockComponent& component : definition->components) {
      // A stop unwinds level by level through this break rather than by an exception, so the
      // stacks are still restored.
      if (stopped_) break;
      if (component.kind == kBlockComponentNestedInsert && component.definitionId != 0) {
        visitNested(component, instance, instanceId, placement, depth);
      } else if (component.kind == kBlockComponentEntity && component.entityId != 0) {
        visitLeaf(component, instanceId, placement, attributes);
      }
    }
    // Back to the size on entry, or the next sibling would be clipped by this subtree's
    // boundaries.
    clipStack_.resize(savedSize);
  }

  // One instance under its world placement.
  void visitInstance(std::uint64_t instanceId) {
    const BlockInstance* instance = tree_.findInstance(instanceId);
    if (instance == nullptr) return;
    // The walk starts below the parents, so the whole parent chain has to be checked here;
    // visitNested sees only the inserts further down.
    const bool invisible = tree_.isInstanceInvisible(instanceId);
    if (invisible && !includeInvisible_) return;
    // Starting at 1 marks every leaf below as invisible, since the count cannot fall back to 0
    // before the walk ends.
    invisibleLevels_ = invisible ? 1 : 0;
    visit(instance->definitionId, instance, instanceId, tree_.instanceWorldTransform(instanceId),
          &instance->attributeValues, 0);
  }

  // Every instance without a parent, under its own placement.
  void visitTopLevel() {
    for (const BlockInstance& instance : tree_.instances()) {
      // Child instances are reached from their parent by visitNested; starting at them here as
      // well would hand out their leaves twice.
      if (instance.parentInstanceId != 0) continue;
      const bool invisible = isInvisible(instance.insertStyle);
      if (invisible && !includeInvisible_) continue;
      invisibleLevels_ = invisible ? 1 : 0;
      visit(instance.definitionId, &instance, instance.instanceId, instance.placement,
            &instance.attributeValues, 0);
    }
  }

 private:
  // Instances of one definition usually follow each other, so the last lookup is kept.
  const BlockDefinition* findDefinition(std::uint32_t definitionId) {
    // The null test makes the first call look up even id 0, which equals the initial
    // lastDefinitionId_. It also means that a missing definition is looked up again each time.
    if (definitionId != lastDefinitionId_ || lastDefinition_ == nullptr) {
      lastDefinition_ = tree_.findDefinition(definitionId);
      lastDefinitionId_ = definitionId;
    }
    return lastDefinition_;
  }

  // An attribute with a placement of its own may put its text anywhere, so the definition's
  // bounds say nothing about where the subtree lies.
  bool isCulled(const BlockDefinition& definition, const AffineFunction2D& placement,
                const std::vector<BlockAttributeValue>* attributes) const {
    // Without valid bounds nothing can be ruled out, so the subtree is walked.
    if (definition.boundsValid == 0) return false;
    if (attributes != nullptr &&
        std::any_of(attributes->begin(), attributes->end(),
                    [](const BlockAttributeValue& value) { return value.hasPlacement != 0; })) {
      return false;
    }
    const double minX = definition.bounds[0];
    const double minY = definition.bounds[1];
    const double maxX = definition.bounds[2];
    const double maxY = definition.bounds[3];
    const Vec2 centre = placement.apply({(minX + maxX) * 0.5, (minY + maxY) * 0.5});
    const double hx = (maxX - minX) * 0.5;
    const double hy = (maxY - minY) * 0.5;
    // Half extents of the axis-aligned box around the placed bounds; the absolute values keep a
    // rotation or mirror from cancelling out. Bounds of 4 by 2 turned by 90 degrees (m00 = 0, m01
    // = -1, m10 = 1, m11 = 0) have hx = 2 and hy = 1, giving halfWidth 1 and halfHeight 2.
    const double halfWidth = std::fabs(placement.m00) * hx + std::fabs(placement.m01) * hy;
    const double halfHeight = std::fabs(placement.m10) * hx + std::fabs(placement.m11) * hy;
    const Aabb2 world{centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth,
                      centre.y + halfHeight};
    if (!world.isValid()) return false;
    if (!world.intersects(culling_->queryBox)) return true;
    // Left until the query box test has passed, so a subtree outside the query never costs a clip
    // stack build.
    if (!clipStack_.empty() &&
        !buildClipStack(std::span<const ClipStackEntry>(clipStack_)).boxMayBeVisible(world)) {
      return true;
    }
    // The larger side decides, so a long thin subtree of 10 by 0.1 survives a minimum of 1, while
    // one whose larger side is exactly 1 is dropped. The test for a minimum above 0 keeps subtrees
    // of zero size when no minimum is asked for.
    const double largerSide = std::max(world.maxX - world.minX, world.maxY - world.minY);
    return culling_->minimumSize > 0.0 && culling_->minimumSize >= largerSide;
  }

  void visitNested(const BlockComponent& component, const BlockInstance* instance,
                   std::uint64_t instanceId, const AffineFunction2D& placement, std::size_t depth) {
    const bool invisible = isInvisible(component.insertStyle);
    if (invisible && !includeInvisible_) return;
    // Asked after the visibility test, so inserts passed over as invisible are not reported, but
    // before visit applies its depth, repeat and missing-definition checks.
    if (stoppable_ != nullptr && !stoppable_->enterNested(depth + 1)) {
      stopped_ = true;
      return;
    }
    // A child instance that realises this insert replaces the component's placement, attribute
    // values and definition with its own. Without one the component's are used, and the leaves
    // below stay under the nearest instance above.
    const std::uint64_t childId = tree_.findChildInstance(instanceId, component.componentId);
    const BlockInstance* child = childId != 0 ? tree_.findInstance(childId) : nullptr;
    const BlockInstance* nextRecord = instance;
    AffineFunction2D childPlacement;
    const std::vector<BlockAttributeValue>* attributes = nullptr;
    std::uint64_t nextInstance = instanceId;
    std::uint32_t nextDefinition = component.definitionId;
    if (child != nullptr) {
      childPlacement = AffineFunction2D::compose(placement, child->placement);
      attributes = &child->attributeValues;
      nextInstance = childId;
      nextRecord = child;
      nextDefinition = child->definitionId;
    } else {
      childPlacement = AffineFunction2D::compose(placement, component.placement);
      attributes = &component.attributeValues;
    }
    const std::size_t savedSize = clipStack_.size();
    // Pushed before visit adds the child instance's own clip, which keeps the stack ordered
    // outermost first.
    if (component.clip.isActive()) {
      clipStack_.push_back(
          {&component.clip, childPlacement, component.componentId | kComponentOwnerBit});
    }
    // A child instance's record chain holds its insert style and those above it.
    const std::size_t savedInserts = insertStack_.size();
    const std::size_t savedBase = insertBase_;
    // Example: insert A has no instance, B inside it has one, and C inside B has none. The stack
    // then holds A and C with insertBase_ at 1, so a leaf in C reports instance B and the single
    // style of C.
    if (child != nullptr) {
      insertBase_ = insertStack_.size();
    } else {
      insertStack_.push_back(&component.insertStyle);
    }
    // A count rather than a flag, so that leaving an invisible insert inside another invisible one
    // does not make the rest of the outer one visible.
    if (invisible) ++invisibleLevels_;
    visit(nextDefinition, nextRecord, nextInstance, childPlacement, attributes, depth + 1);
    if (invisible) --invisibleLevels_;
    insertStack_.resize(savedInserts);
    insertBase_ = savedBase;
    clipStack_.resize(savedSize);
  }

  void visitLeaf(const BlockComponent& component, std::uint64_t instanceId,
                 const AffineFunction2D& placement,
                 const std::vector<BlockAttributeValue>* attributes) {
    const BlockAttributeValue* match = nullptr;
    if (!component.attributeTag.empty()) {
      if (attributes != nullptr) {
        // Tags must match exactly, and the first of several values with the same tag wins.
        for (const BlockAttributeValue& value : *attributes) {
          if (value.tag == component.attributeTag) {
            match = &value;
            break;
          }
        }
      }
      // An attribute definition shows only as the value an instance gives it.
      if (match == nullptr) return;
      if (match->invisible != 0 && !includeInvisible_) return;
    }
    // The clip and style pointers lead into the walker's own stacks, which change as the walk goes
    // on, so a visitor that needs them after its call must copy what they point to.
    BlockLeaf leaf;
    leaf.entityId = component.entityId;
    leaf.instanceId = instanceId;
    leaf.componentId = component.componentId;
    // A value's own placement is relative to the insert, so it is composed with the insert's
    // placement rather than replacing it.
    leaf.placement = (match != nullptr && match->hasPlacement != 0)
                         ? AffineFunction2D::compose(placement, match->placement)
                         : placement;
    leaf.attributeValue = match != nullptr ? &match->value : nullptr;
    leaf.clipStack = clipStack_.data();
    leaf.clipCount = clipStack_.size();
    leaf.nestedInsertStyles = insertStack_.data() + insertBase_;
    leaf.nestedInsertCount = insertStack_.size() - insertBase_;
    leaf.markedInvisible = invisibleLevels_ != 0 || (match != nullptr && match->invisible != 0);
    if (stoppable_ != nullptr) {
      // Only recorded here; the loops in visit end when they next test it.
      stopped_ = !stoppable_->visitLeaf(leaf);
      return;
    }
    (*visitor_)(leaf);
  }

  const BlockTree& tree_;
  const BlockLeafVisitor* visitor_ = nullptr;
  StoppableBlockLeafVisitor* stoppable_ = nullptr;
  bool stopped_ = false;
  bool includeInvisible_ = false;
  // Inserts marked invisible on the path to the current definition.
  std::size_t invisibleLevels_ = 0;
  const BlockLeafCulling* culling_ = nullptr;
  // One entry for each level from 0 to kMaxBlockLeafDepth, hence the extra one.
  std::array<std::uint32_t, kMaxBlockLeafDepth + 1> path_{};
  std::uint32_t lastDefinitionId_ = 0;
  const BlockDefinition* lastDefinition_ = nullptr;
  std::vector<ClipStackEntry> clipStack_;
  // The insert styles of the nested inserts on the path, those from insertBase_ on below the
  // nearest instance record.
  std::vector<const EntityStyle*> insertStack_;
  std::size_t insertBase_ = 0;
};

}  // namespace

void walkBlockLeaves(const BlockTree& tree, std::uint64_t instanceId,
                     const BlockLeafVisitor& visitor) {
  BlockLeafWalker walker(tree, visitor, nullptr);
  if (instanceId != 0) {
    walker.visitInstance(instanceId);
    return;
  }
  walker.visitTopLevel();
}

// Here instanceId 0 does not mean every top-level instance as in walkBlockLeaves: no instance has
// that id, so nothing is visited.
void walkEveryBlockLeaf(const BlockTree& tree, std::uint64_t instanceId,
                        const BlockLeafVisitor& visitor) {
  BlockLeafWalker walker(tree, visitor, nullptr);
  // Has to come before visitInstance, which returns at once for an invisible instance otherwise.
  walker.includeInvisible();
  walker.visitInstance(instanceId);
}

bool walkBlockLeavesUntilStopped(const BlockTree& tree, std::uint64_t instanceId,
                                 StoppableBlockLeafVisitor& visitor) {
  BlockLeafWalker walker(tree, visitor);
  walker.visitInstance(instanceId);
  // A missing or invisible instance also gives true, as nothing was there to stop.
  return !walker.stopped();
}

void walkCulledBlockLeaves(const BlockTree& tree, const BlockLeafCulling& culling,
                           const BlockLeafVisitor& visitor) {
  if (!culling.queryBox.isValid()) return;
  // The walker keeps a pointer to this copy, so it must live as long as the walker does.
  BlockLeafCulling bounded = culling;
  bounded.minimumSize = std::max(culling.minimumSize, 0.0);
  BlockLeafWalker walker(tree, visitor, &bounded);
  walker.visitTopLevel();
}

void walkCulledInstanceLeaves(const BlockTree& tree, std::uint64_t instanceId,
                              const BlockLeafCulling& culling, const BlockLeafVisitor& visitor) {
  if (!culling.queryBox.isValid()) return;
  BlockLeafCulling bounded = culling;
  bounded.minimumSize = std::max(culling.minimumSize, 0.0);
  BlockLeafWalker walker(tree, visitor, &bounded);
  walker.visitInstance(instanceId);
}

// Fills the upper two rows only; the third keeps what a default-constructed Matrix3 holds.
Matrix3 placementMatrix(const AffineFunction2D& placement) {
  Matrix3 matrix;
  matrix.m[0][0] = placement.m00;
  matrix.m[0][1] = placement.m01;
  matrix.m[0][2] = placement.tx;
  matrix.m[1][0] = placement.m10;
  matrix.m[1][1] = placement.m11;
  matrix.m[1][2] = placement.ty;
  return matrix;
}

}  // namespace kv
