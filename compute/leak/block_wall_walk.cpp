// Walls inside block instances: a visitor over the block leaf walk that refuses clipped leaves,
// counts nested instances against the walk's placement budget and stops at its first failure.
#include <vector>

#include "compute/leak/internal/wall_walk.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"

namespace kv::vqm_leak {
namespace {

class BlockWallWalker final : public StoppableBlockLeafVisitor {
 public:
  BlockWallWalker(WallWalk& walk, const Document& document, const AffineFunction2D& placement)
      : walk_(walk), document_(document), placement_(placement) {}

  bool enterNested(std::size_t) override { return walk_.enterPlacement(); }

  bool visitLeaf(const BlockLeaf& leaf) override {
    // Walls cut by a clip boundary would need exact clipping, which the screen does not do;
    // an unclipped approximation could hide a leak, so the leaf is refused.
    const BlockInstance* instance = document_.blocks.findInstance(leaf.instanceId);
    if (leaf.clipCount != 0 || (instance != nullptr && instance->clip.state == kXclipUnresolved)) {
      return walk_.collection.fail(
          "LEAKSIM: clipped/unresolved BLOCK requires exact clip interpretation");
    }
    // What is never drawn does not close a room.
    if ((document_.store.entityStyleOrDefault(leaf.entityId).flags & kStyleInvisible) != 0)
      return true;
    ++walk_.collection.blockLeaves;
    return addEntityWalls(walk_.collection, document_, leaf.entityId,
                          AffineFunction2D::compose(placement_, leaf.placement));
  }

 private:
  WallWalk& walk_;
  const Document& document_;
  AffineFunction2D placement_;
};

}  // namespace

bool walkBlockWalls(WallWalk& walk, const Document& document, std::uint64_t instanceId,
                    const AffineFunction2D& placement) {
  BlockWallWalker walker(walk, document, placement);
  if (instanceId != 0) return walkBlockLeavesUntilStopped(document.blocks, instanceId, walker);
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (instance.parentInstanceId != 0) continue;
    if (!walkBlockLeavesUntilStopped(document.blocks, instance.instanceId, walker)) return false;
  }
  return true;
}

}  // namespace kv::vqm_leak
