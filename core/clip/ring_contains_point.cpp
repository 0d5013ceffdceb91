// The even-odd ring tests.
#include "core/clip/ring_contains_point.h"

#include <cmath>

namespace kv {
namespace {

// Edges no taller than this are skipped by the clip boundary test.
constexpr double kFlatEdgeHeight = 1e-18;

template <bool kSkipFlatEdges>
bool evenOddContains(Vec2 p, std::span<const Vec2> ring) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  bool inside = false;
  Vec2 previous = ring[n - 1];
  for (const Vec2 current : ring) {
    const bool flat = kSkipFlatEdges && std::fabs(previous.y - current.y) <= kFlatEdgeHeight;
    if (!flat && (p.y < current.y) != (p.y < previous.y) &&
        p.x < current.x + (p.y - current.y) * (previous.x - current.x) / (previous.y - current.y)) {
      inside = !inside;
    }
    previous = current;
  }
  return inside;
}

}  // namespace

bool ringContainsPoint(Vec2 point, std::span<const Vec2> ring) {
  return evenOddContains<false>(point, ring);
}

bool clipRingContainsPoint(Vec2 point, std::span<const Vec2> ring) {
  return evenOddContains<true>(point, ring);
}

}  // namespace kv
