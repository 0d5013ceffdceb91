// Prepared nests of clip boundaries in world coordinates and the visibility questions they answer.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct XclipBoundary;

// One level of a clip nest, outermost first. The boundary is owned elsewhere; null is skipped.
struct ClipStackEntry {
  const XclipBoundary* boundary = nullptr;
  // The owner's world placement: maps boundary coordinates to world coordinates.
  AffineFunction2D placement;
  // Feeds only the stack hash: an instance id, or a component id with bit 63 set.
  std::uint64_t ownerId = 0;
};

struct PreparedClipEntry {
  std::uint8_t inverted = 0;
  std::uint64_t boundaryHash = 0;
  std::uint64_t ownerId = 0;
  // The boundary mapped vertex by vertex; a mirroring placement reverses its orientation.
  std::vector<Vec2> polygon;
  Aabb2 bounds;
};

using ClipSegment = std::array<Vec2, 2>;

// Pieces of one clipped fill beyond this count are refused as a failed fill.
inline constexpr std::size_t kMaxClipPieces = 65536;

// Immutable once built. When not within budget it holds no entries and shows everything.
struct ClipStack {
  std::vector<PreparedClipEntry> entries;
  // Never 0; a cache key for the span it was built from, not a proof of equality.
  std::uint64_t hash = 0;
  std::uint8_t withinBudget = 1;

  // The hash of a span, from each active boundary's hash, owner id and placement.
  static std::uint64_t computeHash(std::span<const ClipStackEntry> span);

  bool containsPoint(Vec2 point) const;
  // A fast reject: false only when no point of the box can be visible.
  bool boxMayBeVisible(const Aabb2& box) const;
  // The visible parts of the segment a-b, in order from a to b.
  void visibleIntervals(Vec2 a, Vec2 b, std::vector<ClipSegment>& out) const;
  // The visible pieces (triangles or small convex polygons) of a filled polygon. False, with
  // no pieces, when a triangulation fails or the pieces would exceed kMaxClipPieces.
  bool clipPolygon(std::span<const Vec2> polygon, std::vector<std::vector<Vec2>>& out) const;
};

inline constexpr std::uint64_t kNoClipEntryLimit = std::numeric_limits<std::uint64_t>::max();

// Prepares the active boundaries of the span; when there are more than maxEntries, the stack
// holds none and is marked over budget.
ClipStack buildClipStack(std::span<const ClipStackEntry> span,
                         std::uint64_t maxEntries = kNoClipEntryLimit);

// Points on an edge (within a relative 1e-10) are inside; fewer than 3 vertices contain all.
bool pointInPolygonInclusive(Vec2 point, std::span<const Vec2> polygon);

}  // namespace kv
