// Normalises a clip polygon: duplicates dropped, counter-clockwise, classified and hashed.
#include "core/clip/xclip_boundary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "core/hash/fnv1a.h"

namespace kv {

namespace {

// Vertices this close (squared) to the previous one are duplicates.
constexpr double kXclipDuplicateDistanceSquared = 1e-24;
// Twice-areas this small mean the polygon has collapsed to a line or a point.
constexpr double kXclipMinTwiceArea = 1e-12;
// Corners with cross products this small are straight and say nothing about convexity.
constexpr double kStraightCorner = 1e-12;
// Edges this short (squared) give no reliable right-angle test.
constexpr double kMinEdgeSquared = 1e-12;

constexpr std::uint64_t kHashSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t kHashMix = 0x1efac7090aef4a21ull;

// Every refusal in makeClipStackEntry happens before the polygon, bounds and hash are stored, so
// the returned record carries only the inverted flag and generation, with an empty polygon and
// hash 0.
XclipBoundary unresolved(XclipBoundary record) {
  record.state = kXclipUnresolved;
  return record;
}

bool isConvex(const std::vector<Vec2>& p) {
  const std::size_t n = p.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = p[i];
    const Vec2 b = p[(i + 1) % n];
    const Vec2 c = p[(i + 2) % n];
    const double turn = cross(b - a, c - b);
    // A NaN turn would fail both comparisons below and count as a clockwise corner, so non-finite
    // results are ruled out first.
    if (!std::isfinite(turn)) return false;
    if (std::fabs(turn) <= kStraightCorner) continue;
    const int s = turn > 0.0 ? 1 : -1;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  // The sign is still 0 when every corner was straight, and such an outline is not convex.
  return sign != 0;
}

// Four convex corners, each at a right angle within a relative tolerance.
bool isRectangle(const std::vector<Vec2>& p) {
  for (std::size_t corner : {1u, 2u, 3u, 0u}) {
    // Adding 3 modulo 4 steps back one vertex without going below zero: corner 0 pairs with vertex
    // 3.
    const Vec2 e1 = p[corner] - p[(corner + 3) % 4];
    const Vec2 e2 = p[(corner + 1) % 4] - p[corner];
    const double l1 = lengthSquared(e1);
    const double l2 = lengthSquared(e2);
    if (l1 <= kMinEdgeSquared || l2 <= kMinEdgeSquared) return false;
    const double d = dot(e1, e2);
    const double product = l1 * l2;
    const double dotSquared = d * d;
    // Both forms ask for a cosine of at most 1e-9; the squared one avoids the root. Edges of
    // length 10 and 5 give a product of 2500 and allow |d| up to 5e-8.
    const bool square = std::isfinite(product) && std::isfinite(dotSquared)
                            ? dotSquared <= 1e-18 * product
                            : std::fabs(d) <= 1e-9 * std::sqrt(product);
    if (!square) return false;
  }
  return true;
}

}  // namespace

std::uint64_t XclipBoundary::computeHash(std::uint8_t inverted, std::span<const Vec2> polygon) {
  // The multiplier is odd, so multiplying modulo 2^64 loses nothing and the two flag values start
  // from different states.
  std::uint64_t h = (static_cast<std::uint64_t>(inverted) ^ kHashSeed) * kHashMix;
  h = fnv1a64UpdateWord(h, static_cast<std::uint64_t>(polygon.size()));
  for (Vec2 v : polygon) {
    h = fnv1a64UpdateWord(h, std::bit_cast<std::uint64_t>(v.x));
    h = fnv1a64UpdateWord(h, std::bit_cast<std::uint64_t>(v.y));
  }
  return h == 0 ? 1 : h;
}

XclipBoundary makeClipStackEntry(bool enabled, bool inverted, std::span<const Vec2> polygon,
                                 std::int32_t generation) {
  XclipBoundary record;
  record.inverted = inverted ? 1 : 0;
  record.generation = generation == 0 ? 1 : generation;
  if (!enabled && polygon.empty()) return record;
  if (polygon.size() < 3 || polygon.size() > kMaxXclipVertices) {
    record.state = enabled ? kXclipUnresolved : kXclipDisabled;
    return record;
  }

  std::vector<Vec2> kept;
  kept.reserve(polygon.size());
  for (Vec2 v : polygon) {
    // NaN compares false with the limit, so finiteness needs its own test.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > kMaxXclipCoordinate ||
        std::fabs(v.y) > kMaxXclipCoordinate)
      return unresolved(std::move(record));
    // The comparison is with the last kept vertex, so tiny steps add up: of x = 0, 6e-13 and
    // 1.2e-12 the second is dropped and the third kept.
    if (!kept.empty() && lengthSquared(v - kept.back()) <= kXclipDuplicateDistanceSquared) continue;
    kept.push_back(v);
  }
  if (kept.size() >= 2 &&
      lengthSquared(kept.back() - kept.front()) <= kXclipDuplicateDistanceSquared)
    kept.pop_back();
  if (kept.size() < 3) return unresolved(std::move(record));

  // Shoelace sum, twice the signed area: (0,0), (2,0), (2,1) gives 2, positive because it runs
  // counter-clockwise.
  double s = 0.0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Vec2 p = kept[(i + kept.size() - 1) % kept.size()];
    const Vec2 c = kept[i];
    s += p.x * c.y - c.x * p.y;
  }
  if (!std::isfinite(s) || std::fabs(s) <= kXclipMinTwiceArea) return unresolved(std::move(record));
  // Reversing must precede hashing and storing. It also makes the last vertex the first, and the
  // hash depends on the starting vertex.
  if (s < 0.0) std::reverse(kept.begin(), kept.end());

  Aabb2 bounds;
  for (Vec2 v : kept)
    bounds.expand(v);
  if (!bounds.isValid()) return unresolved(std::move(record));

  record.shape = kXclipGeneral;
  if (isConvex(kept))
    record.shape = kept.size() == 4 && isRectangle(kept) ? kXclipRectangle : kXclipConvex;
  // The hash is taken from the normalised vertices, before the move below empties them.
  record.hash = XclipBoundary::computeHash(record.inverted, kept);
  record.polygon = std::move(kept);
  record.bounds = bounds;
  record.state = enabled ? kXclipEnabled : kXclipDisabled;
  return record;
}

}  // namespace kv
