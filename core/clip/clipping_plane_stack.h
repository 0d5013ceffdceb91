// Half-planes given in some placement's coordinates, and the tests and clips against them.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct ClippingPlaneStackEntry {
  // A point on the boundary line and a normal towards the kept side (any length), both in the
  // coordinates that placement maps to world coordinates.
  Vec2 point;
  Vec2 normal;
  AffineFunction2D placement;
};

struct ClippingHalfPlane {
  Vec2 point;
  Vec2 unitNormal;
  AffineFunction2D worldToLocal;
};

// A world point is kept when its signed distance, measured in each plane's own coordinates, is
// at least -1e-12 for every plane. An empty stack keeps everything.
struct ClippingPlaneStack {
  std::vector<ClippingHalfPlane> planes;

  bool containsPoint(Vec2 point) const;
  // False only when some plane keeps none of the box's corners.
  bool boxMayBeVisible(const Aabb2& box) const;
  // The kept part of a-b in out; false, out untouched, when nothing is kept.
  bool clipSegment(Vec2 a, Vec2 b, std::array<Vec2, 2>& out) const;
  // Sutherland-Hodgman clip of the polygon by every plane in turn; returns out.
  std::vector<Vec2>& clipPolygon(std::vector<Vec2>& out, std::span<const Vec2> polygon) const;
};

// Entries with a non-finite point or normal, a near-zero normal or a placement without an
// inverse are skipped.
ClippingPlaneStack buildClippingPlaneStack(std::span<const ClippingPlaneStackEntry> entries);

}  // namespace kv
