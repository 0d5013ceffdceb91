// The world boxes of every in-scope instance of the definition at the top of the BLOCKEDIT stack.
#include "render/core/block_edit_peers.h"

#include <array>

#include "document/document.h"

namespace kv::ui {

// The union box is a quick rejection before the peers are tested one by one. It is not enough
// alone: with peers at x 0..1 and 10..11, a box at 5..6 meets the union but neither peer, so the
// answer is false.
bool BlockEditPeers::mayTouch(const Aabb2& box) const {
  if (definitionId == 0 || boxes.empty() || !unionBox.isValid()) return true;
  if (!box.isValid() || !box.intersects(unionBox)) return false;
  for (const Aabb2& peer : boxes) {
    if (peer.intersects(box)) return true;
  }
  return false;
}

// Each early exit returns default peers, whose definitionId of 0 makes mayTouch answer true and so
// filter nothing.
BlockEditPeers collectBlockEditPeers(const Document& document) {
  BlockEditPeers peers;
  if (document.blockEditStack.empty() || document.blockEditStack.back() == 0) return peers;
  const BlockInstance* edited = document.blocks.findInstance(document.blockEditStack.back());
  if (edited == nullptr) return peers;
  const BlockDefinition* definition = document.blocks.findDefinition(edited->definitionId);
  if (definition == nullptr) return peers;
  const auto& b = definition->bounds;
  // The negated comparisons also reject NaN bounds, which a plain "less than" test would let
  // through.
  if (definition->boundsValid == 0 || !(b[2] >= b[0]) || !(b[3] >= b[1])) return peers;
  peers.definitionId = static_cast<std::int32_t>(definition->id);
  // All four corners are needed, because under a rotation two opposite corners would not span the
  // world box.
  const std::array<Vec2, 4> corners{Vec2{b[0], b[1]}, Vec2{b[2], b[1]}, Vec2{b[2], b[3]},
                                    Vec2{b[0], b[3]}};
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (instance.definitionId != definition->id) continue;
    if (!document.isInWorkingScope(instance.instanceId)) continue;
    const AffineFunction2D world = document.blocks.instanceWorldTransform(instance.instanceId);
    Aabb2 box;
    for (const Vec2 corner : corners)
      box.expand(world.apply(corner));
    if (!box.isValid()) continue;
    peers.boxes.push_back(box);
    peers.unionBox.include(box);
  }
  return peers;
}

}  // namespace kv::ui
