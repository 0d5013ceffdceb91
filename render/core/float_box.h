// Boxes in float for the spatial cache's tree: half the bytes of exact bounds to read, with
// rounding that keeps every float test on the safe side of the exact one.
#pragma once

#include <cmath>
#include <limits>

#include "core/geometry/aabb2.h"

namespace kv::ui {

struct FloatBox {
  float minX = 0;
  float minY = 0;
  float maxX = 0;
  float maxY = 0;
};

// The largest float at most value; doubles beyond the float range go to its end or infinity.
inline float floatBelow(double value) {
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::max();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  const auto rounded = static_cast<float>(value);
  return rounded > value ? std::nextafter(rounded, -std::numeric_limits<float>::infinity())
                         : rounded;
}

inline float floatAbove(double value) {
  return -floatBelow(-value);
}

// Holds the exact box, so a float box missing it misses the exact one.
inline FloatBox outwardBox(const Aabb2& box) {
  return {floatBelow(box.minX), floatBelow(box.minY), floatAbove(box.maxX), floatAbove(box.maxY)};
}

// Lies inside the exact box, so a float box inside it lies inside the exact one; it is
// inverted, and holds nothing, when the box is thinner than a float step.
inline FloatBox inwardBox(const Aabb2& box) {
  return {floatAbove(box.minX), floatAbove(box.minY), floatBelow(box.maxX), floatBelow(box.maxY)};
}

// Closed intervals, without branches: in a leaf about half the candidates meet the box.
inline bool meets(const FloatBox& a, const FloatBox& b) {
  return (a.minX <= b.maxX) & (b.minX <= a.maxX) & (a.minY <= b.maxY) & (b.minY <= a.maxY);
}

inline bool liesWithin(const FloatBox& inner, const FloatBox& outer) {
  return outer.minX <= inner.minX && inner.maxX <= outer.maxX && outer.minY <= inner.minY &&
         inner.maxY <= outer.maxY;
}

}  // namespace kv::ui
