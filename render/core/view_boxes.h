// Small box helpers of the view caches: widening, a definition's box under a placement, and
// the vertex stride of long lists at their on-screen size.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

struct BlockDefinition;

namespace ui {

// Grown on each side by the fraction of its width and height, at least 1e-9; the empty box for
// an invalid input.
Aabb2 inflateBox(const Aabb2& box, double fraction);

// The definition's stored bounds under the placement (mapped centre, half extents summed over
// the absolute axis components); the empty box when the bounds are not valid and ordered.
Aabb2 definitionWorldBox(const BlockDefinition& definition, const AffineFunction2D& placement);

// 0: draw nothing (no vertices, or under 6 pixels on screen); 1: every vertex; otherwise the
// step that keeps between 48 and 2048 drawn vertices.
std::uint64_t lodStride(const Aabb2& box, double pixelsPerUnit, std::uint64_t vertexCount,
                        bool fullDetail);

}  // namespace ui
}  // namespace kv
