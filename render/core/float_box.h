// Boxes in float for the spatial cache's tree: half the bytes of exact bounds to read, with
// rounding that keeps every float test on the safe side of the exact one.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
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

// Four float boxes by coordinate, so that one test meets all four.
struct alignas(16) FloatBoxQuad {
  static constexpr std::uint32_t kBoxes = 4;
  float minX[kBoxes] = {};
  float minY[kBoxes] = {};
  float maxX[kBoxes] = {};
  float maxY[kBoxes] = {};
};

// A box in every lane, for testing quads against it.
struct FloatBoxLanes {
  explicit FloatBoxLanes(const FloatBox& box)
      : minX(_mm_set1_ps(box.minX)),
        minY(_mm_set1_ps(box.minY)),
        maxX(_mm_set1_ps(box.maxX)),
        maxY(_mm_set1_ps(box.maxY)) {}
  __m128 minX;
  __m128 minY;
  __m128 maxX;
  __m128 maxY;
};

// Bit k is meets() of the quad's box k and the box.
inline unsigned meetsMask(const FloatBoxQuad& quad, const FloatBoxLanes& box) {
  const __m128 x = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(quad.minX), box.maxX),
                              _mm_cmple_ps(box.minX, _mm_load_ps(quad.maxX)));
  const __m128 y = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(quad.minY), box.maxY),
                              _mm_cmple_ps(box.minY, _mm_load_ps(quad.maxY)));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(x, y)));
}

}  // namespace kv::ui
