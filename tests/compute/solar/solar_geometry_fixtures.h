// Small footprints and edge helpers shared by the solar geometry tests.
#pragma once

#include <cmath>
#include <vector>

#include "compute/solar/footprint_union.h"

namespace kv::solar_test {

inline std::vector<Vec2> squareRing(double minX, double minY, double maxX, double maxY) {
  return {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
}

inline SolarFootprint squareFootprint(double minX, double minY, double maxX, double maxY,
                                      double height = 1.0) {
  return {{squareRing(minX, minY, maxX, maxY)}, height};
}

// Half the sum of the edges' cross products: the enclosed area, holes subtracted.
inline double boundaryArea(const std::vector<BoundaryEdge>& edges) {
  double twice = 0.0;
  for (const BoundaryEdge& e : edges)
    twice += e.x1 * e.y2 - e.x2 * e.y1;
  return twice * 0.5;
}

inline double ringArea(const std::vector<Vec2>& ring) {
  double twice = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i)
    twice += cross(ring[i], ring[(i + 1) % ring.size()]);
  return twice * 0.5;
}

}  // namespace kv::solar_test
