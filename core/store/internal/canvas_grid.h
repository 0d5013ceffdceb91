// The cell of a coordinate on the spatial index grid, shared by the build and the query.
#pragma once

#include <cmath>
#include <cstdint>

namespace kv::internal {

// floor((v - origin) / cellSize), clamped to 0 .. gridDim - 1; NaN falls to 0.
inline std::uint32_t canvasCellOf(double v, double origin, double cellSize, std::uint32_t gridDim) {
  const double f = std::floor((v - origin) / cellSize);
  if (!(f > 0.0)) return 0;
  const double last = static_cast<double>(gridDim - 1);
  if (f >= last) return gridDim - 1;
  return static_cast<std::uint32_t>(f);
}

}  // namespace kv::internal
