// Exact tests of whether a closed outline, given as vertices or as a loop of edges, is simple.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/geometry/vec2.h"

namespace kv {

// True when the closed outline of the first pointCount vertices is NOT a simple polygon: fewer
// than 3 points, a zero-length or non-finite edge, or two edges that meet other than at the
// shared vertex of neighbouring edges. Callers drop a closing vertex equal to the first.
// A pointCount larger than the span counts as not simple.
bool polygonSelfIntersects(std::size_t pointCount, std::span<const Vec2> polygon);

// A loop given as edges: edge i is the record of edgeTable whose index stands at
// loopIndices[firstPosition + i]; a record is recordDoubles doubles whose first four are
// x0, y0, x1, y1.
struct EdgeLoopView {
  std::span<const double> edgeTable;
  std::size_t recordDoubles = 4;
  std::span<const std::uint32_t> loopIndices;
  std::size_t firstPosition = 0;
};

// The same test for a loop of edgeCount edges; an index or position outside the tables, or a
// record shorter than four doubles, counts as not simple.
bool edgeLoopSelfIntersects(std::size_t edgeCount, const EdgeLoopView& loop);

}  // namespace kv
