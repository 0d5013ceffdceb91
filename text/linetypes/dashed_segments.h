// Cutting one straight segment into the dash and dot pieces of a linetype pattern.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::render {

// Most pieces one call leaves in out, and most pattern repetitions it walks.
inline constexpr std::size_t kMaxDashPieces = 2048;

struct DashPiece {
  Vec2 start;
  Vec2 end;
  bool isDot = false;  // start == end for a dot
};

// Appends the pieces of a -> b in order along it. phase is the length of the path already
// drawn, so a pattern runs on across the vertices of a polyline; scale multiplies the pattern.
// A zero-length segment appends nothing; a zero scale or an empty pattern appends the whole
// segment. Stops once out holds kMaxDashPieces pieces.
void appendDashedSegment(std::vector<DashPiece>& out, Vec2 a, Vec2 b,
                         std::span<const double> pattern, double phase, double scale);

}  // namespace kv::render
