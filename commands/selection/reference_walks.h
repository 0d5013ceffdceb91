// The walks through reference placements that picking and area selection share: the pick
// distance, the world bounds and the crossing test of a referenced drawing's content seen
// through a placement, its clip entries and the placements it holds in turn, and the per-leaf
// actions they apply to the drawing's block content.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/selection/internal/reference_copies.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/clip/clip_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
class XrefRegistry;

// Deepest nesting of placements the walks enter; level 0 is the placement in the host.
inline constexpr int kMaxXrefWalkDepth = 64;

// Where one walk stands: the source under its world transform, the clip entries in force (world
// placements), whether the placements it holds are entered, and the chain of keys from the host
// down to it, which a placement naming one of them is not allowed to extend.
struct XrefContentFrame {
  const XrefRegistry& registry;
  Document& source;
  std::uint64_t sourceId = 0;
  AffineFunction2D transform;
  std::vector<ClipStackEntry> entries;
  bool descend = true;
  std::vector<std::uint64_t>& ancestry;
  int depth = 0;
  // Source boxes measured in this call, which cull the copies of nested arrays.
  selection_internal::ReferenceBoxMemo& boxes;
};

// The smallest world distance from the point to content the frame shows; +inf when nothing is
// within reach. A nested placement with a polygon clip is measured by its clip outline alone.
double xrefContentPickDistance(XrefContentFrame& frame, Vec2 point, double tolerance);
// The world bounds of the content the frame shows; empty when nothing shows.
Aabb2 xrefContentBounds(XrefContentFrame& frame);
// Whether content the frame shows, or a nested clip outline, touches the closed world box.
bool xrefContentTouchesBox(XrefContentFrame& frame, const Aabb2& box);

// The per-leaf actions over a source's block content. Leaves must lie on a layer that exists, is
// on and is not frozen; the entries and transform are those of the frame.
struct XrefLeafPickState {
  Document& source;
  std::span<const ClipStackEntry> entries;
  AffineFunction2D transform;
  double minimum;
  Vec2 point;
  double tolerance;
};
struct XrefLeafBoundsState {
  Document& source;
  std::span<const ClipStackEntry> entries;
  AffineFunction2D transform;
  Aabb2 bounds;
};
struct XrefLeafTouchState {
  bool found = false;
  Document& source;
  std::span<const ClipStackEntry> entries;
  AffineFunction2D transform;
  Aabb2 box;
};
void xrefLeafPickDistance(XrefLeafPickState& state, const BlockLeaf& item);
void xrefLeafBounds(XrefLeafBoundsState& state, const BlockLeaf& item);
void xrefLeafTouchesBox(XrefLeafTouchState& state, const BlockLeaf& item);

// The outer entries as they are, then each inner entry with a boundary, its placement seen
// through the transform, its owner kept.
std::vector<ClipStackEntry> appendPlacedClipEntries(std::span<const ClipStackEntry> outer,
                                                    std::span<const ClipStackEntry> inner,
                                                    const AffineFunction2D& transform);

}  // namespace kv
