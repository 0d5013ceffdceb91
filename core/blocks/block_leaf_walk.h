// The walk that visits every placed leaf entity of a block instance with its world placement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/clip/clip_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

class BlockTree;

// Deepest nesting level the walk enters; level 0 is the definition nearest the instance.
inline constexpr std::size_t kMaxBlockLeafDepth = 64;

struct BlockLeaf {
  std::uint64_t entityId = 0;
  // The nearest instance above the leaf.
  std::uint64_t instanceId = 0;
  std::uint64_t componentId = 0;
  AffineFunction2D placement;
  // The value of the attribute matching the component's tag, or null for a component without
  // a tag (a tagged one that the instance gives no value is not visited).
  const std::string* attributeValue = nullptr;
  // The clip boundaries in force, outermost first.
  const ClipStackEntry* clipStack = nullptr;
  std::size_t clipCount = 0;
  // The insert styles of the nested inserts between instanceId and the leaf that have no instance
  // of their own, outermost first: what the leaf shows takes them as well as the instance's.
  const EntityStyle* const* nestedInsertStyles = nullptr;
  std::size_t nestedInsertCount = 0;
  // Placed by an insert marked invisible, or showing an attribute value marked invisible; only
  // walkEveryBlockLeaf visits such leaves.
  bool markedInvisible = false;
};

using BlockLeafVisitor = std::function<void(const BlockLeaf&)>;

// A visitor that can end the walk: either call returning false stops it at once, so a limit on
// leaves also bounds definitions that hold only nested instances.
class StoppableBlockLeafVisitor {
 public:
  virtual ~StoppableBlockLeafVisitor() = default;
  // Before a nested instance is entered; depth is the level it would be walked at (1 for a
  // child of the walked instance's own definition), whether or not the walk then enters it.
  virtual bool enterNested(std::size_t depth) = 0;
  virtual bool visitLeaf(const BlockLeaf& leaf) = 0;
};

// Prunes a walk by definition bounds: subtrees whose placed bounds miss the query box, lie
// outside a keep-inside clip in force, or are no larger than the minimum size are skipped.
struct BlockLeafCulling {
  Aabb2 queryBox;
  // 0 keeps subtrees of every size.
  double minimumSize = 0.0;
};

// Walks one instance under its world placement, or with instanceId 0 every top-level instance
// under its own placement, handing each leaf to the visitor. Missing and repeated definitions
// are skipped silently. Every walk but walkEveryBlockLeaf passes over an instance or nested
// insert whose insert style is marked invisible (kStyleInvisible), with all it places, and over
// an attribute value marked invisible; a leaf entity marked so is still visited, as the tree does
// not hold entity styles.
void walkBlockLeaves(const BlockTree& tree, std::uint64_t instanceId,
                     const BlockLeafVisitor& visitor);

// walkBlockLeaves of one instance, including what inserts marked invisible place and the
// attribute values marked invisible: for changes that must keep such content rather than show it.
void walkEveryBlockLeaf(const BlockTree& tree, std::uint64_t instanceId,
                        const BlockLeafVisitor& visitor);

// walkBlockLeaves of one instance until the visitor stops it; false when it was stopped.
bool walkBlockLeavesUntilStopped(const BlockTree& tree, std::uint64_t instanceId,
                                 StoppableBlockLeafVisitor& visitor);

// walkBlockLeaves over every top-level instance, pruned by the culling; walks nothing for an
// invalid query box. A negative minimum size counts as 0.
void walkCulledBlockLeaves(const BlockTree& tree, const BlockLeafCulling& culling,
                           const BlockLeafVisitor& visitor);

// walkBlockLeaves of one instance under its world placement, pruned by the culling; walks nothing
// for an invalid query box. A negative minimum size counts as 0.
void walkCulledInstanceLeaves(const BlockTree& tree, std::uint64_t instanceId,
                              const BlockLeafCulling& culling, const BlockLeafVisitor& visitor);

// Row-major 3x3 form of a placement, as the store's transforming adders take it.
Matrix3 placementMatrix(const AffineFunction2D& placement);

}  // namespace kv
