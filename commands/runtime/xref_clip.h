// External-reference placements as commands see them: which are in the current scope, and the
// boundaries XCLIP proposes for them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// A clip boundary XCLIP may store: the polygon in world coordinates and its box.
struct ClipBoundaryDraft {
  std::uint64_t instanceId = 0;
  std::uint8_t valid = 0;
  std::uint8_t inverted = 0;
  std::vector<Vec2> polygon;
  Aabb2 bounds;
};

// The instance's definition extents placed in the world: four corners from (minX, minY)
// counter-clockwise. Invalid when the instance, its definition or its extents are missing.
ClipBoundaryDraft xclipBoundaryFromExtents(const Document& document, std::uint64_t instanceId);
// The axis-aligned rectangle of two corners, from its lower left counter-clockwise. Invalid
// when its width or height is at most 1e-12.
ClipBoundaryDraft xclipRectangleBoundary(std::uint64_t instanceId, Vec2 corner, Vec2 opposite);

// The block instances whose definition is an external reference, in block-tree order: inside
// BLOCKEDIT the children of the edited instance; otherwise, while a working scope is active,
// the instances in it; otherwise all.
std::vector<std::uint64_t> xrefInstancesInScope(const Document& document);

}  // namespace kv
