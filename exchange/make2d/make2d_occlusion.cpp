/*
 * Works out which stretches of an edge lie behind triangles and cuts the edge there.
 * appendOccluder filters the triangles, the tree groups them by screen position, and
 * splitEdgeByOcclusion asks it for candidates, gets at most one hidden interval per triangle from
 * occludedInterval and sweeps over the intervals. A greater depth value is nearer to the viewer: a
 * triangle hides the edge where its plane's depth exceeds the edge's by more than eps. The tree
 * refers to the caller's list, which must not change while the tree is in use.
 */
#include "exchange/make2d/make2d_occlusion.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr std::uint64_t kMake2DLeafSize = 12;
constexpr double kMake2DParallelSide = 1e-14;
constexpr double kMake2DEmptyRange = 1e-12;
constexpr double kMake2DPierceFlat = 1e-16;
constexpr double kMake2DMinPiece = 1e-9;
constexpr double kMake2DMinSquaredLength = 1e-14;
constexpr double kMake2DEdgeEnd = 0.999999999;

double make2dCross(double px, double py, double qx, double qy) {
  return px * qy - py * qx;
}

Vec2 make2dPointAt(const Make2DEdge& edge, double t) {
  return {edge.start.x + t * (edge.end.x - edge.start.x),
          edge.start.y + t * (edge.end.y - edge.start.y)};
}

double make2dDepthAt(const Make2DEdge& edge, double t) {
  return edge.start.z + t * (edge.end.z - edge.start.z);
}

// The depth of the triangle's plane over the screen point, by barycentric weights.
double make2dPlaneDepth(const Make2DOccluder& o, Vec2 p) {
  // Dividing by the signed area cancels the orientation, so both windings give the same weights.
  // The division relies on appendOccluder having left out triangles with next to no area.
  const double wa =
      make2dCross(o.c.x - o.b.x, o.c.y - o.b.y, p.x - o.b.x, p.y - o.b.y) / o.twiceArea;
  const double wb =
      make2dCross(o.a.x - o.c.x, o.a.y - o.c.y, p.x - o.c.x, p.y - o.c.y) / o.twiceArea;
  const double wc = 1.0 - wa - wb;
  return wa * o.a.z + wb * o.b.z + wc * o.c.z;
}

void emitMake2DPiece(const Make2DEdge& edge, double ta, double tb, std::uint8_t hidden,
                     std::vector<Make2DSegment>& segments) {
  if (tb - ta < kMake2DMinPiece) return;
  const Vec2 a = make2dPointAt(edge, ta);
  const Vec2 b = make2dPointAt(edge, tb);
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // An edge seen end-on covers a full parameter range but no screen length, so it is dropped here.
  if (dx * dx + dy * dy <= kMake2DMinSquaredLength) return;
  segments.push_back({a, b, hidden});
}

}  // namespace

void appendOccluder(std::vector<Make2DOccluder>& occluders, Vec3 a, Vec3 b, Vec3 c) {
  const double twiceArea = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  // The negated test also drops a NaN area.
  if (!(std::abs(twiceArea) > kMake2DMinTwiceArea)) return;
  Make2DOccluder o{a, b, c};
  o.minX = std::min({a.x, b.x, c.x});
  o.minY = std::min({a.y, b.y, c.y});
  o.maxX = std::max({a.x, b.x, c.x});
  o.maxY = std::max({a.y, b.y, c.y});
  o.twiceArea = twiceArea;
  occluders.push_back(o);
}

Make2DOccluderTree::Make2DOccluderTree(const std::vector<Make2DOccluder>& occluders)
    : occluders_(occluders) {
  if (occluders.empty()) return;
  order_.resize(occluders.size());
  for (std::uint64_t i = 0; i < order_.size(); ++i)
    order_[i] = i;
  nodes_.reserve(2 * (occluders.size() / kMake2DLeafSize + 1));
  build(0, order_.size());
}

std::int32_t Make2DOccluderTree::build(std::uint64_t first, std::uint64_t end) {
  Node node;
  node.first = first;
  node.end = end;
  node.minX = node.minY = INFINITY;
  node.maxX = node.maxY = -INFINITY;
  for (std::uint64_t i = first; i < end; ++i) {
    const Make2DOccluder& o = occluders_[order_[i]];
    node.minX = std::min(node.minX, o.minX);
    node.minY = std::min(node.minY, o.minY);
    node.maxX = std::max(node.maxX, o.maxX);
    node.maxY = std::max(node.maxY, o.maxY);
  }
  const auto index = static_cast<std::int32_t>(nodes_.size());
  // The node is stored before its children, which puts the root at index 0, where query starts.
  // Until the children are set, left stays -1, the mark of a leaf.
  nodes_.push_back(node);
  if (end - first <= kMake2DLeafSize) return index;

  const bool alongX = (node.maxX - node.minX) >= (node.maxY - node.minY);
  // Splitting by count leaves both halves non-empty even when all centres coincide, so the
  // recursion ends; 13 occluders become 6 and 7.
  const std::uint64_t mid = first + (end - first) / 2;
  const auto key = [&](std::uint64_t i) {
    const Make2DOccluder& o = occluders_[i];
    return alongX ? o.minX + o.maxX : o.minY + o.maxY;
  };
  std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(first),
                   order_.begin() + static_cast<std::ptrdiff_t>(mid),
                   order_.begin() + static_cast<std::ptrdiff_t>(end),
                   [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
  const std::int32_t left = build(first, mid);
  const std::int32_t right = build(mid, end);
  // The node is addressed by index again because the recursive calls append to nodes_ and may move
  // its storage.
  nodes_[static_cast<std::size_t>(index)].left = left;
  nodes_[static_cast<std::size_t>(index)].right = right;
  return index;
}

std::optional<Make2DInterval> occludedInterval(const Make2DEdge& edge, const Make2DOccluder& o,
                                               double eps) {
  const double eMinX = std::min(edge.start.x, edge.end.x);
  const double eMaxX = std::max(edge.start.x, edge.end.x);
  const double eMinY = std::min(edge.start.y, edge.end.y);
  const double eMaxY = std::max(edge.start.y, edge.end.y);
  if (!(eMaxX >= eMinX && eMaxY >= eMinY && o.maxX >= o.minX && o.maxY >= o.minY)) {
    return std::nullopt;
  }
  if (eMinX > o.maxX || o.minX > eMaxX || eMinY > o.maxY || o.minY > eMaxY) return std::nullopt;

  const double s = o.twiceArea > 0.0 ? 1.0 : -1.0;
  double lo = 0.0;
  double hi = 1.0;
  const Vec3* sides[3][2] = {{&o.a, &o.b}, {&o.b, &o.c}, {&o.c, &o.a}};
  const double ex = edge.end.x - edge.start.x;
  const double ey = edge.end.y - edge.start.y;
  for (const auto& side : sides) {
    const Vec3& v = *side[0];
    const Vec3& w = *side[1];
    const double dx = w.x - v.x;
    const double dy = w.y - v.y;
    // Along the edge the side value is f0 + t * df, and s makes it positive inside for both
    // windings. The edge counts as inside while the value is at least -eps. With f0 = -2, df = 4
    // and a negligible eps it enters at t = 0.5, so lo becomes 0.5; a negative df marks an exit
    // and lowers hi.
    const double f0 = s * make2dCross(dx, dy, edge.start.x - v.x, edge.start.y - v.y);
    const double df = s * make2dCross(dx, dy, ex, ey);
    if (std::abs(df) < kMake2DParallelSide) {
      // A parallel edge keeps nearly the same side value throughout, so it is either wholly
      // outside or not limited by this side.
      if (f0 < -eps) return std::nullopt;
      continue;
    }
    const double tb = (-eps - f0) / df;
    if (df > 0.0) {
      lo = std::max(lo, tb);
    } else {
      hi = std::min(hi, tb);
    }
    if (hi <= lo + kMake2DEmptyRange) return std::nullopt;
  }

  // Both depths are linear in t, so the signs at the two ends settle the whole interval.
  const auto gap = [&](double t) {
    return make2dPlaneDepth(o, make2dPointAt(edge, t)) - make2dDepthAt(edge, t) - eps;
  };
  const double d = gap(lo);
  const double e = gap(hi);
  if (d <= 0.0 && e <= 0.0) return std::nullopt;
  if (!(d > 0.0 && e > 0.0)) {
    if (std::abs(e - d) < kMake2DPierceFlat) return std::nullopt;
    // The zero crossing of the gap: for lo = 0, hi = 1, d = 3 and e = -1 it is 0.75, and the part
    // up to there is hidden. The clamp absorbs rounding.
    const double tc = std::clamp(lo - (hi - lo) * d / (e - d), lo, hi);
    if (d > 0.0) {
      hi = tc;
    } else {
      lo = tc;
    }
  }
  if (hi - lo <= kMake2DMinPiece) return std::nullopt;
  return Make2DInterval{lo, hi};
}

void splitEdgeByOcclusion(const Make2DEdge& edge, const Make2DOccluderTree& tree, double eps,
                          std::vector<Make2DSegment>& segments) {
  std::vector<Make2DInterval> intervals;
  tree.query(std::min(edge.start.x, edge.end.x), std::min(edge.start.y, edge.end.y),
             std::max(edge.start.x, edge.end.x), std::max(edge.start.y, edge.end.y),
             [&](const Make2DOccluder& occluder) {
               if (const auto interval = occludedInterval(edge, occluder, eps)) {
                 intervals.push_back(*interval);
               }
             });
  std::sort(intervals.begin(), intervals.end(),
            [](const Make2DInterval& a, const Make2DInterval& b) {
              return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi);
            });
  // Everything before covered has been dealt with, which needs the intervals sorted by lo.
  // Intervals 0.2 to 0.5 and 0.4 to 0.7 give visible 0 to 0.2, hidden 0.2 to 0.5, hidden 0.5 to
  // 0.7 and visible 0.7 to 1.
  double covered = 0.0;
  for (const Make2DInterval& interval : intervals) {
    if (interval.lo > covered + kMake2DMinPiece && interval.lo - covered >= kMake2DMinPiece) {
      emitMake2DPiece(edge, covered, interval.lo, 0, segments);
    }
    // An interval that ends within the covered stretch adds nothing.
    if (interval.hi > covered) {
      const double from = std::max(interval.lo, covered);
      if (interval.hi - from >= kMake2DMinPiece)
        emitMake2DPiece(edge, from, interval.hi, 1, segments);
      covered = interval.hi;
    }
  }
  if (covered < kMake2DEdgeEnd) emitMake2DPiece(edge, covered, 1.0, 0, segments);
}

}  // namespace kv
