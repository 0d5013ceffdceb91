// ARRAY's rectangular grid of record copies, and the point-distance test several kernels share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class GeometryStore;

// The most copies one array may make; ARRAYCURVE has the same limit. A larger grid is refused
// before anything is copied, because an unbounded one runs until memory is gone.
inline constexpr std::uint64_t kMaxArrayCopies = 50000;

// True when a and b lie farther apart than the tolerance. A NaN or negative tolerance gives
// true, an infinite one false; points with a NaN coordinate are never farther.
bool pointsFartherThan(Vec2 a, Vec2 b, double tolerance);

// Copies every id into each cell of the grid but the first (which holds the originals): rows
// step by spacing.y, columns by spacing.x; row by row, column by column, ids in span order.
// Returns the new ids in creation order. Ids that cannot be copied (block instances, legacy
// hatches) are skipped. Empty, with the store untouched, for counts below 1 or a grid of more
// than kMaxArrayCopies copies. When a store adder throws, every copy made is erased again and
// the exception goes on.
std::vector<std::uint64_t> arrayRectangular(GeometryStore& store,
                                            std::span<const std::uint64_t> ids, int rows,
                                            int columns, Vec2 spacing);

}  // namespace kv
