// The clip boundary stored by value in block instances, nested inserts and reference placements.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

// Polygons with more vertices are refused: the boundary becomes unresolved.
inline constexpr std::size_t kMaxXclipVertices = 4096;
// Coordinates beyond this are refused; products of such values still fit a double comfortably.
inline constexpr double kMaxXclipCoordinate = 1e15;

enum : std::uint8_t {
  kXclipDisabled = 0,
  kXclipEnabled = 1,
  kXclipUnresolved = 2,
};

enum : std::uint8_t {
  kXclipRectangle = 0,
  kXclipConvex = 1,
  kXclipGeneral = 2,
};

struct XclipBoundary {
  // kXclipDisabled, kXclipEnabled or kXclipUnresolved; only enabled boundaries clip.
  std::uint8_t state = kXclipDisabled;
  std::uint8_t shape = kXclipGeneral;
  // 1 shows what lies outside the polygon instead of inside.
  std::uint8_t inverted = 0;
  // Counter-clockwise, no consecutive or closing duplicates, in the owner's coordinates.
  std::vector<Vec2> polygon;
  Aabb2 bounds;
  // 0 while no polygon was accepted.
  std::uint64_t hash = 0;
  // Not hashed; whoever replaces a boundary passes the old generation plus 1.
  std::int32_t generation = 1;

  bool isActive() const { return state == kXclipEnabled && polygon.size() >= 3; }

  // The outline under a placement, for picking and selecting the boundary itself; each needs
  // state enabled and at least 3 vertices, and the inverted flag plays no part.
  // Distance from a world point to the placed outline; +inf without a polygon.
  double outlineDistance(const AffineFunction2D& placement, Vec2 point) const;
  // Some placed edge touches the closed box; false for an invalid box.
  bool outlineTouchesBox(const AffineFunction2D& placement, const Aabb2& box) const;
  // Every placed vertex lies in the closed box; false for an invalid box.
  bool liesWithinBox(const AffineFunction2D& placement, const Aabb2& box) const;

  // FNV-1a style hash of the inverted flag, the vertex count and the vertex bit patterns;
  // never 0.
  static std::uint64_t computeHash(std::uint8_t inverted, std::span<const Vec2> polygon);

  friend bool operator==(const XclipBoundary&, const XclipBoundary&) = default;
};

// Builds a boundary from a polygon in either orientation. A refused polygon (too few or too
// many vertices, non-finite or huge coordinates, no area) gives an unresolved boundary that
// clips nothing; a disabled boundary keeps a valid polygon without clipping.
XclipBoundary makeClipStackEntry(bool enabled, bool inverted, std::span<const Vec2> polygon,
                                 std::int32_t generation);

}  // namespace kv
