// The grid node a canvas point was snapped to. The window hands it to the command runtime with
// the point, and the drawing commands keep it so that LINE and CURVE can follow the rings of a
// polar grid. Wherever it travels it is optional: empty means the point came from no grid node
// (a typed point never has one).
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry/vec2.h"

namespace kv {

inline constexpr std::uint8_t kGridKindRectangular = 0;
inline constexpr std::uint8_t kGridKindPolar = 1;

struct GridSnapResult {
  std::uint8_t gridKind = kGridKindRectangular;
  // Rectangular: i along the grid's x axis. Polar: the ring number, 0 at the centre.
  std::int64_t firstIndex = 0;
  // Rectangular: j along the grid's y axis. Polar: the ray number, 0 at the centre.
  std::int64_t secondIndex = 0;
  // Rectangular: i x spacing. Polar: the ring radius.
  double firstValue = 0.0;
  // Rectangular: j x spacing. Polar: the ray angle in radians from the grid's zero direction.
  double secondValue = 0.0;
  Vec2 point;         // world point, quantised
  double step = 0.0;  // grid or ring spacing

  friend bool operator==(const GridSnapResult&, const GridSnapResult&) = default;
};

// Whether the point came from a node of a polar grid.
inline bool isPolarNode(const std::optional<GridSnapResult>& snap) {
  return snap && snap->gridKind == kGridKindPolar;
}

}  // namespace kv
