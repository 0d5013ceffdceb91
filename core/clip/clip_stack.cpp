// Building a clip stack, its hash, and the point, box and segment visibility tests.
#include "core/clip/clip_stack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "core/clip/xclip_boundary.h"
#include "core/hash/fnv1a.h"

namespace kv {

namespace {

// A span without active boundaries hashes to exactly this value.
constexpr std::uint64_t kStackHashSeed = 0x14650fb0739d0383ull;
// Edges shorter than this (squared) are points: a query point on them must be this near.
constexpr double kDegenerateEdgeSquared = 1e-24;
// Relative squared distance within which a point lies on an edge.
constexpr double kOnEdgeSquared = 1e-20;
// Segment and edge directions this close to parallel do not cross.
constexpr double kParallelDeterminant = 1e-12;
// Crossing parameters this far outside [0, 1] still count, so touching ends split the segment.
constexpr double kParameterSlack = 1e-12;
// Crossings closer than this along the segment are one crossing.
constexpr double kSameParameter = 1e-11;
// Intervals shorter than this in parameter are not worth a midpoint test.
constexpr double kMinInterval = 1e-12;
// Segments shorter than this (squared) are treated as one point.
constexpr double kPointSegmentSquared = 1e-24;
// A visible piece that starts this near (squared) the last one's end continues it.
constexpr double kJoinDistanceSquared = 1e-20;

// Shared by computeHash and buildClipStack, so the hash covers the same entries that the stack
// prepares.
bool isActive(const ClipStackEntry& entry) {
  return entry.boundary != nullptr && entry.boundary->isActive();
}

// The cheap box test runs first. An invalid box means outside, which must be settled before
// pointInPolygonInclusive, since that accepts any point for fewer than 3 vertices.
bool insideEntry(const PreparedClipEntry& entry, Vec2 p) {
  const Aabb2& b = entry.bounds;
  return b.isValid() && p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY &&
         pointInPolygonInclusive(p, entry.polygon);
}

}  // namespace

// The order of active entries matters, while skipped entries leave no trace in the result.
std::uint64_t ClipStack::computeHash(std::span<const ClipStackEntry> span) {
  std::uint64_t h = kStackHashSeed;
  for (const ClipStackEntry& entry : span) {
    if (!isActive(entry)) continue;
    const AffineFunction2D& m = entry.placement;
    h = fnv1a64UpdateWord(h, entry.boundary->hash);
    h = fnv1a64UpdateWord(h, entry.ownerId);
    for (double value : {m.tx, m.ty, m.m00, m.m10, m.m01, m.m11})
      h = fnv1a64UpdateWord(h, std::bit_cast<std::uint64_t>(value));
  }
  return h == 0 ? 1 : h;
}

ClipStack buildClipStack(std::span<const ClipStackEntry> span, std::uint64_t maxEntries) {
  ClipStack stack;
  // Taken before the budget check, so an over-budget stack still carries a key. The limit itself
  // is not hashed.
  stack.hash = ClipStack::computeHash(span);
  const auto active = static_cast<std::uint64_t>(std::count_if(span.begin(), span.end(), isActive));
  // Only active entries count: three entries, one of them null, still fit a limit of 2.
  if (active > maxEntries) {
    stack.withinBudget = 0;
    return stack;
  }
  stack.withinBudget = 1;
  stack.entries.reserve(active);
  for (const ClipStackEntry& entry : span) {
    if (!isActive(entry)) continue;
    // Everything the queries need is copied or mapped here, so the finished stack does not refer
    // to the boundary or its placement again.
    PreparedClipEntry prepared;
    prepared.inverted = entry.boundary->inverted;
    prepared.boundaryHash = entry.boundary->hash;
    prepared.ownerId = entry.ownerId;
    prepared.polygon.reserve(entry.boundary->polygon.size());
    for (Vec2 v : entry.boundary->polygon) {
      const Vec2 world = entry.placement.apply(v);
      prepared.polygon.push_back(world);
      prepared.bounds.expand(world);
    }
    stack.entries.push_back(std::move(prepared));
  }
  return stack;
}

// The first pass accepts points on or very near an edge, where the crossing count would be
// unreliable; the second counts the edges crossed by a ray towards +x, and an odd count means
// inside.
bool pointInPolygonInclusive(Vec2 p, std::span<const Vec2> polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return true;
  for (std::size_t i = 0; i < n; ++i) {
    // The previous vertex, so i = 0 yields the closing edge. Adding n first keeps the unsigned
    // index from wrapping.
    const Vec2 a = polygon[(i + n - 1) % n];
    const Vec2 b = polygon[i];
    const Vec2 ab = b - a;
    const double abSquared = lengthSquared(ab);
    if (abSquared <= kDegenerateEdgeSquared) {
      if (lengthSquared(p - a) <= kOnEdgeSquared) return true;
      continue;
    }
    // Clamping measures a point beyond either end of the edge to that end vertex, not to the
    // infinite line.
    const double t = std::clamp(dot(p - a, ab) / abSquared, 0.0, 1.0);
    // The tolerance grows with the edge: length 100 allows a distance of 1e-8, while edges up to
    // length 1 allow 1e-10.
    if (lengthSquared(p - (a + ab * t)) <= std::max(abSquared, 1.0) * kOnEdgeSquared) return true;
  }
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polygon[(i + n - 1) % n];
    const Vec2 b = polygon[i];
    // One strict comparison on both ends counts a vertex at the ray's height once per pass through
    // it, and rules out horizontal edges before the division.
    if ((b.y > p.y) != (a.y > p.y) && std::fabs(b.y - a.y) > 0x1p-52 &&
        (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x > p.x)
      inside = !inside;
  }
  return inside;
}

bool ClipStack::containsPoint(Vec2 point) const {
  if (!withinBudget) return true;
  for (const PreparedClipEntry& entry : entries) {
    const bool inside = insideEntry(entry, point);
    // A point must pass every level. Edge points count as inside, so an inverted entry hides them.
    if (entry.inverted ? inside : !inside) return false;
  }
  return true;
}

bool ClipStack::boxMayBeVisible(const Aabb2& box) const {
  if (!withinBudget || entries.empty() || !box.isValid()) return true;
  for (const PreparedClipEntry& entry : entries) {
    // An inverted entry hides only its inside, so lying apart from its bounds is no reason to
    // reject a box.
    if (entry.inverted || !entry.bounds.isValid()) continue;
    const Aabb2& b = entry.bounds;
    if (box.minX > b.maxX || box.maxX < b.minX || box.minY > b.maxY || box.maxY < b.minY)
      return false;
  }
  return true;
}

// Visibility can change only where the segment crosses a clip edge, so the segment is cut at all
// crossings and each interval is judged by its midpoint. For (0,0) to (10,0) and a clip box
// spanning x 2 to 4 and y -1 to 1, the parameters are 0, 0.2, 0.4 and 1; a normal entry keeps
// (2,0)-(4,0), an inverted one keeps the two outer pieces.
void ClipStack::visibleIntervals(Vec2 a, Vec2 b, std::vector<ClipSegment>& out) const {
  out.clear();
  if (!withinBudget || entries.empty()) {
    out.push_back({a, b});
    return;
  }
  const Vec2 d = b - a;
  if (lengthSquared(d) <= kPointSegmentSquared) {
    if (containsPoint(a)) out.push_back({a, b});
    return;
  }
  std::vector<double> parameters{0.0, 1.0};
  for (const PreparedClipEntry& entry : entries) {
    const std::size_t n = entry.polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 v = entry.polygon[i];
      const Vec2 e = entry.polygon[(i + 1) % n] - v;
      const double det = d.x * e.y - d.y * e.x;
      if (std::fabs(det) <= kParallelDeterminant) continue;
      const Vec2 va = v - a;
      // Solves a + d*t = v + e*u with cross products; t runs along the segment and u along the
      // clip edge.
      const double t = (va.x * e.y - va.y * e.x) / det;
      const double u = (va.x * d.y - va.y * d.x) / det;
      if (t >= -kParameterSlack && t <= 1.0 + kParameterSlack && u >= -kParameterSlack &&
          u <= 1.0 + kParameterSlack)
        parameters.push_back(std::clamp(t, 0.0, 1.0));
    }
  }
  std::sort(parameters.begin(), parameters.end());
  std::vector<double> distinct;
  distinct.reserve(parameters.size());
  for (double t : parameters) {
    // Comparing with the last kept value alone is enough because the list is sorted.
    if (!distinct.empty() && t - distinct.back() <= kSameParameter) continue;
    distinct.push_back(t);
  }
  for (std::size_t i = 0; i + 1 < distinct.size(); ++i) {
    const double t0 = distinct[i];
    const double t1 = distinct[i + 1];
    if (!(t1 - t0 > kMinInterval)) continue;
    // Tests the whole stack, which is why crossings from all entries can share one list.
    if (!containsPoint(a + d * ((t0 + t1) * 0.5))) continue;
    const Vec2 p0 = a + d * t0;
    const Vec2 p1 = a + d * t1;
    // Joins neighbouring visible intervals, so a crossing that hides nothing, such as a touched
    // corner, does not split the output.
    if (!out.empty() && lengthSquared(out.back()[1] - p0) <= kJoinDistanceSquared) {
      out.back()[1] = p1;
      continue;
    }
    out.push_back({p0, p1});
  }
}

}  // namespace kv
