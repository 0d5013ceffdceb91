// The extent, pick, bounds and layer walks over block content: per-leaf actions of the block
// leaf walk.
#pragma once

#include <cstdint>

#include "core/blocks/block_leaf_walk.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// Grows the bounds by the placed stored bounds of every leaf on a layer that is on and thawed.
struct BlockExtentVisitor {
  Document& document;
  Aabb2 bounds;

  void operator()(const BlockLeaf& leaf);
};

// Sets found when a leaf's style is on the wanted layer.
struct BlockLayerVisitor {
  const Document& document;
  std::uint32_t layerId = 0;
  bool found = false;

  void operator()(const BlockLeaf& leaf);
};

// Lowers distance to each leaf on a layer that is on and thawed, measured in block space; under
// active clips to the clip outlines instead, and during an in-place edit also to the leaf where
// the clips show the point.
struct BlockPickVisitor {
  Document& document;
  double distance;
  Vec2 point;
  double tolerance;
  bool inPlaceEdit;

  void operator()(const BlockLeaf& leaf);
};

// Sets hit once a leaf on a layer that is on and thawed, placed and clipped by the clips in
// force, touches the box; later leaves are not tested.
struct BlockBoundsVisitor {
  Document& document;
  Aabb2 box;
  bool hit = false;

  void operator()(const BlockLeaf& leaf);
};

// The world bounds of the shown content of one instance, or of every top-level instance when
// the id is 0; empty when nothing is shown.
Aabb2 blockContentExtent(Document& document, std::uint64_t instanceId);

// Whether some content of one instance, or of every top-level instance when the id is 0, lies
// on the layer.
bool blockContentUsesLayer(const Document& document, std::uint64_t instanceId,
                           std::uint32_t layerId);

}  // namespace kv
