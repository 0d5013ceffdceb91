// The hatch segment generator: line ranges over the region, a sweep of the boundary edges across
// the lines, even-odd inside tests, view clipping, dash splitting and the bound on its work.
#include "core/hatch/hatch_segments.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>

#include "core/geometry/aabb2.h"
#include "core/store/surface_material.h"

namespace kv {
namespace {

// Line indices beyond this are not exact integers in a double, and converting a larger or
// non-finite value to an integer is undefined.
constexpr double kMaxExactLineIndex = 9007199254740992.0;  // 2^53
// A crossing counts from just before an edge's start vertex to just before its end vertex.
constexpr double kCrossingFrom = -1e-10;
constexpr double kCrossingTo = 0.9999999999;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Steps spent on one hatch against kMaxHatchWorkSteps.
class WorkBudget {
 public:
  // Spends steps, or marks the limit met (and spends nothing) when they would pass it.
  bool spend(std::uint64_t steps) {
    if (steps > kMaxHatchWorkSteps - used_) {
      needed_ = saturatingAdd(used_, steps);
      met_ = true;
      return false;
    }
    used_ += steps;
    return true;
  }
  bool met() const { return met_; }
  HatchWork result() const { return {met_ ? needed_ : used_, met_}; }

 private:
  std::uint64_t used_ = 0;
  std::uint64_t needed_ = 0;
  bool met_ = false;
};

// Whether appendHatchDashes would draw anything of this pattern on a long piece.
bool drawsSomething(const std::vector<double>& dashes) {
  double period = 0.0;
  for (const double dash : dashes)
    period += std::fabs(dash);
  if (dashes.empty() || !(period > 1e-12)) return true;
  return std::any_of(dashes.begin(), dashes.end(), [](double dash) { return dash >= 0.0; });
}

// How a family's lines lie: line k passes through base + k * offset along (c, n), and lines
// first to last can meet the region.
struct FamilyLines {
  double c = 1.0;
  double n = 0.0;
  double r = 0.0;
  Vec2 base;
  Vec2 offset;
  std::int64_t first = 0;
  std::int64_t last = -1;

  double lineIndex(Vec2 p) const { return ((p.x - base.x) * n - (p.y - base.y) * c) / r; }
  std::uint64_t count() const { return static_cast<std::uint64_t>(last - first + 1); }
};

// None for a family whose lines run along their own offset or whose line indices over the region
// are not exact integers.
std::optional<FamilyLines> familyLines(const HatchLineFamily& family, const Aabb2& region) {
  FamilyLines lines;
  lines.c = std::cos(family.angle);
  lines.n = std::sin(family.angle);
  lines.r = lines.n * family.offset.x - lines.c * family.offset.y;
  lines.base = family.base;
  lines.offset = family.offset;
  if (!(std::fabs(lines.r) > 1e-12)) return std::nullopt;
  const Vec2 corners[4] = {{region.minX, region.minY},
                           {region.maxX, region.minY},
                           {region.minX, region.maxY},
                           {region.maxX, region.maxY}};
  double kMin = std::numeric_limits<double>::infinity();
  double kMax = -std::numeric_limits<double>::infinity();
  for (const Vec2 corner : corners) {
    const double k = lines.lineIndex(corner);
    // A NaN index must not slip through min and max unnoticed.
    if (std::isnan(k)) return std::nullopt;
    kMin = std::min(kMin, k);
    kMax = std::max(kMax, k);
  }
  const double first = std::floor(kMin) - 1.0;
  const double last = std::ceil(kMax) + 1.0;
  if (!(first >= -kMaxExactLineIndex && last <= kMaxExactLineIndex)) return std::nullopt;
  lines.first = static_cast<std::int64_t>(first);
  lines.last = static_cast<std::int64_t>(last);
  return lines;
}

// One boundary edge seen from a family: the lines lo to hi may cross it.
struct SweepEdge {
  Vec2 p;
  Vec2 q;
  double lo = 0.0;
  double hi = 0.0;
  bool bounds = false;  // of a loop of three or more points, which the inside test counts
};

std::uint64_t boundaryEdgeCount(const std::vector<std::vector<Vec2>>& loops) {
  std::uint64_t edges = 0;
  for (const std::vector<Vec2>& loop : loops) {
    if (loop.size() >= 2) edges += loop.size();
  }
  return edges;
}

// The edges of the loops with the lines that may cross each, and the number of (edge, line)
// pairs the sweep will test. The range is widened past the crossing test's own tolerance and the
// rounding of far line indices, so no crossing the test accepts is left out.
std::uint64_t sweepEdges(const std::vector<std::vector<Vec2>>& loops, const FamilyLines& lines,
                         std::vector<SweepEdge>* edges) {
  if (edges != nullptr) edges->clear();
  const double first = static_cast<double>(lines.first);
  const double last = static_cast<double>(lines.last);
  std::uint64_t pairs = 0;
  for (const std::vector<Vec2>& loop : loops) {
    const std::size_t count = loop.size();
    if (count < 2) continue;
    for (std::size_t j = 0; j < count; ++j) {
      const Vec2 p = loop[j];
      const Vec2 q = loop[(j + 1) % count];
      const double kp = lines.lineIndex(p);
      const double kq = lines.lineIndex(q);
      const double margin =
          1e-9 * (std::fabs(kq - kp) + 1.0) + 1e-12 * (std::fabs(kp) + std::fabs(kq));
      const double lo = std::max(std::min(kp, kq) - margin, first);
      const double hi = std::min(std::max(kp, kq) + margin, last);
      // Also false for a NaN bound: such an edge meets no line.
      if (!(lo <= hi)) continue;
      pairs =
          saturatingAdd(pairs, static_cast<std::uint64_t>(std::floor(hi) - std::ceil(lo) + 1.0));
      if (edges != nullptr) edges->push_back({p, q, lo, hi, count >= 3});
    }
  }
  return pairs;
}

struct Interval {
  double from = -std::numeric_limits<double>::infinity();
  double to = std::numeric_limits<double>::infinity();
};

// Narrows the interval to the slab lo <= origin + t * dir <= hi; false when the line misses it.
bool clipSlab(Interval& interval, double origin, double dir, double lo, double hi) {
  if (std::fabs(dir) <= 1e-15) return lo <= origin && origin <= hi;
  double a = (lo - origin) / dir;
  double b = (hi - origin) / dir;
  if (a > b) std::swap(a, b);
  interval.from = std::max(interval.from, a);
  interval.to = std::min(interval.to, b);
  return true;
}

// Sorted, with values within 1e-9 of the last kept one dropped.
void sortAndMerge(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  std::size_t kept = 0;
  for (const double value : values) {
    if (kept > 0 && value - values[kept - 1] <= 1e-9) continue;
    values[kept++] = value;
  }
  values.resize(kept);
}

// The dash walk behind appendHatchDashes; with a budget, every dash or gap walked is a step, and
// the walk stops when the budget is spent.
void walkHatchDashes(std::vector<HatchSegment>& out, Vec2 origin, Vec2 direction, double t0,
                     double t1, const std::vector<double>& dashes, std::uint64_t maxSegments,
                     WorkBudget* budget) {
  if (t0 > t1) std::swap(t0, t1);
  if (!(t1 - t0 > 1e-10) || out.size() >= maxSegments) return;
  const auto at = [&](double t) { return origin + direction * t; };
  double period = 0.0;
  for (const double dash : dashes)
    period += std::fabs(dash);
  if (dashes.empty() || !(period > 1e-12)) {
    out.push_back({at(t0), at(t1)});
    return;
  }
  // A pattern of gaps only draws nothing; walking it over a long piece would take long.
  if (!drawsSomething(dashes)) return;
  if (budget != nullptr && !budget->spend(dashes.size())) return;
  double phase = std::fmod(t0, period);
  if (phase < 0.0) phase += period;
  std::size_t i = 0;
  double acc = std::fabs(dashes[0]);
  while (i + 1 < dashes.size() && phase >= acc) {
    acc += std::fabs(dashes[i + 1]);
    ++i;
  }
  double rem = acc - phase;
  // A dot is drawn as a dash of this length and uses up that much of the line.
  const double dotLength = std::max(period * 1e-6, 1e-6);
  while (t1 - 1e-10 > t0 && out.size() < maxSegments) {
    if (budget != nullptr && !budget->spend(1)) return;
    const double end = std::min(t0 + std::max(rem, 1e-12), t1);
    // Far from the origin a short element no longer moves t0; the rest cannot be drawn apart.
    if (!(end > t0)) return;
    if (dashes[i] >= 0.0 && end - t0 > 1e-10) out.push_back({at(t0), at(end)});
    i = (i + 1) % dashes.size();
    rem = std::fabs(dashes[i]) > 1e-12 ? std::fabs(dashes[i]) : dotLength;
    t0 = end;
  }
}

// Buffers one family's sweep reuses from line to line and family to family.
struct SweepScratch {
  std::vector<SweepEdge> edges;
  std::vector<std::uint32_t> order;   // edges by the first line that may cross them
  std::vector<std::uint32_t> active;  // edges the current line may cross
  std::vector<double> pieces;         // where the line enters or leaves a piece
  std::vector<double> sides;          // where it passes from one side of the boundary to the other
};

// The lines of one family in index order. Each line tests only the edges whose line range holds
// it, so a line costs what it crosses, not every edge of the boundary. Pieces run between the
// crossings of the edge test (start vertex in, end vertex out); a piece is kept when a ray from
// its middle along the line passes the boundary an odd number of times, counted with every
// vertex on the line taken as lying on its right, which makes the count exact at vertices.
class FamilySweep {
 public:
  FamilySweep(const std::vector<std::vector<Vec2>>& loops, const HatchLineFamily& family,
              const FamilyLines& lines, const Aabb2* view, std::uint64_t maxSegments,
              std::vector<HatchSegment>& out, SweepScratch& scratch, WorkBudget& budget)
      : loops_(loops),
        family_(family),
        lines_(lines),
        d_{lines.c, lines.n},
        view_(view),
        maxSegments_(maxSegments),
        out_(out),
        s_(scratch),
        budget_(budget) {}

  void run() {
    if (!budget_.spend(boundaryEdgeCount(loops_))) return;
    const std::uint64_t pairs = sweepEdges(loops_, lines_, &s_.edges);
    if (!budget_.spend(saturatingAdd(lines_.count(), pairs))) return;
    s_.order.resize(s_.edges.size());
    std::iota(s_.order.begin(), s_.order.end(), 0u);
    std::sort(s_.order.begin(), s_.order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return s_.edges[a].lo < s_.edges[b].lo; });
    s_.active.clear();
    std::size_t next = 0;
    for (std::int64_t k = lines_.first; k <= lines_.last; ++k) {
      if (out_.size() >= maxSegments_ || budget_.met()) return;
      const double kd = static_cast<double>(k);
      while (next < s_.order.size() && s_.edges[s_.order[next]].lo <= kd)
        s_.active.push_back(s_.order[next++]);
      drawLine(kd);
    }
  }

 private:
  // The crossings of line k with the edges that may meet it; edges it has passed leave the set.
  void collectCrossings(Vec2 origin, double kd) {
    s_.pieces.clear();
    s_.sides.clear();
    const Vec2 across{-d_.y, d_.x};
    for (std::size_t a = 0; a < s_.active.size();) {
      const SweepEdge& edge = s_.edges[s_.active[a]];
      if (edge.hi < kd) {
        s_.active[a] = s_.active.back();
        s_.active.pop_back();
        continue;
      }
      ++a;
      const Vec2 e = edge.q - edge.p;
      const double px = edge.p.x - origin.x;
      const double py = edge.p.y - origin.y;
      const double det = d_.x * e.y - d_.y * e.x;
      if (std::fabs(det) > 1e-12) {
        const double u = (d_.y * px - d_.x * py) / det;
        if (u >= kCrossingFrom && u < kCrossingTo) s_.pieces.push_back((e.y * px - e.x * py) / det);
      }
      if (!edge.bounds) continue;
      const double sp = dot(edge.p - origin, across);
      const double sq = dot(edge.q - origin, across);
      if ((sp > 0.0) == (sq > 0.0)) continue;
      const Vec2 hit = edge.p + e * (sp / (sp - sq));
      s_.sides.push_back(dot(hit - origin, d_));
    }
  }

  void drawLine(double kd) {
    const Vec2 origin{lines_.base.x + kd * lines_.offset.x, lines_.base.y + kd * lines_.offset.y};
    Interval visible;
    if (view_ != nullptr) {
      if (!clipSlab(visible, origin.x, d_.x, view_->minX, view_->maxX)) return pruneOnly(kd);
      if (!clipSlab(visible, origin.y, d_.y, view_->minY, view_->maxY)) return pruneOnly(kd);
      if (!(visible.from <= visible.to)) return pruneOnly(kd);
    }
    collectCrossings(origin, kd);
    if (s_.pieces.size() < 2) return;
    sortAndMerge(s_.pieces);
    std::sort(s_.sides.begin(), s_.sides.end());
    std::size_t passed = 0;  // sides at or before the current piece's middle
    for (std::size_t i = 0; i + 1 < s_.pieces.size(); ++i) {
      double t0 = s_.pieces[i];
      double t1 = s_.pieces[i + 1];
      if (t1 - t0 <= 1e-10) continue;
      if (view_ != nullptr) {
        t0 = std::max(t0, visible.from);
        t1 = std::min(t1, visible.to);
        if (!(t1 - t0 > 1e-10)) continue;
      }
      const double mid = (t0 + t1) / 2.0;
      while (passed < s_.sides.size() && s_.sides[passed] <= mid)
        ++passed;
      if ((s_.sides.size() - passed) % 2 == 0) continue;
      walkHatchDashes(out_, origin, d_, t0, t1, family_.dashes, maxSegments_, &budget_);
      if (out_.size() >= maxSegments_ || budget_.met()) return;
    }
  }

  // A line outside the view still lets go of the edges behind it.
  void pruneOnly(double kd) {
    for (std::size_t a = 0; a < s_.active.size();) {
      if (s_.edges[s_.active[a]].hi < kd) {
        s_.active[a] = s_.active.back();
        s_.active.pop_back();
      } else {
        ++a;
      }
    }
  }

  const std::vector<std::vector<Vec2>>& loops_;
  const HatchLineFamily& family_;
  const FamilyLines& lines_;
  const Vec2 d_;
  const Aabb2* view_;
  const std::uint64_t maxSegments_;
  std::vector<HatchSegment>& out_;
  SweepScratch& s_;
  WorkBudget& budget_;
};

// The loops' box, narrowed to a valid view; invalid when there is nothing to cover.
Aabb2 generationRegion(const std::vector<std::vector<Vec2>>& loops, const Aabb2* clip) {
  Aabb2 box;
  for (const std::vector<Vec2>& loop : loops) {
    for (const Vec2 point : loop)
      box.expand(point);
  }
  if (!box.isValid() || clip == nullptr) return box;
  return {std::max(box.minX, clip->minX), std::max(box.minY, clip->minY),
          std::min(box.maxX, clip->maxX), std::min(box.maxY, clip->maxY)};
}

const Aabb2* validView(const Aabb2* view) {
  return view != nullptr && view->isValid() ? view : nullptr;
}

}  // namespace

std::vector<HatchSegment> generateHatchFamilySegments(const std::vector<std::vector<Vec2>>& loops,
                                                      const std::vector<HatchLineFamily>& families,
                                                      std::uint64_t maxSegments, const Aabb2* view,
                                                      HatchWork* work) {
  std::vector<HatchSegment> out;
  WorkBudget budget;
  const Aabb2* clip = validView(view);
  const Aabb2 region = generationRegion(loops, clip);
  if (!loops.empty() && region.isValid()) {
    SweepScratch scratch;
    for (const HatchLineFamily& family : families) {
      if (out.size() >= maxSegments || budget.met()) break;
      if (!budget.spend(1) || !drawsSomething(family.dashes)) continue;
      const std::optional<FamilyLines> lines = familyLines(family, region);
      if (!lines) continue;
      FamilySweep(loops, family, *lines, clip, maxSegments, out, scratch, budget).run();
    }
  }
  // A hatch cut short by the limit would show a part of its pattern as if it were all of it.
  if (budget.met()) out.clear();
  if (work != nullptr) *work = budget.result();
  return out;
}

HatchWork estimateHatchWork(const std::vector<std::vector<Vec2>>& loops,
                            const std::vector<HatchLineFamily>& families, const Aabb2* view) {
  WorkBudget budget;
  const Aabb2 region = generationRegion(loops, validView(view));
  if (loops.empty() || !region.isValid()) return budget.result();
  const std::uint64_t edges = boundaryEdgeCount(loops);
  for (const HatchLineFamily& family : families) {
    if (!budget.spend(1) || !drawsSomething(family.dashes)) continue;
    const std::optional<FamilyLines> lines = familyLines(family, region);
    if (!lines) continue;
    if (!budget.spend(edges)) break;
    if (!budget.spend(saturatingAdd(lines->count(), sweepEdges(loops, *lines, nullptr)))) break;
  }
  return budget.result();
}

void appendHatchDashes(std::vector<HatchSegment>& out, Vec2 origin, Vec2 direction, double t0,
                       double t1, const std::vector<double>& dashes, std::uint64_t maxSegments) {
  walkHatchDashes(out, origin, direction, t0, t1, dashes, maxSegments, nullptr);
}

std::vector<HatchSegment> hatchPatternSegments(const std::vector<std::vector<Vec2>>& loops,
                                               const SurfaceMaterial& material, const Aabb2* view,
                                               std::uint64_t maxSegments, HatchWork* work) {
  if (work != nullptr) *work = {};
  if (material.kind != kMaterialPatternHatch) return {};
  if (!material.patternLines.empty())
    return generateHatchFamilySegments(loops, material.patternLines, maxSegments, view, work);
  const Aabb2* clip = validView(view);
  std::vector<HatchSegment> out;
  out.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(material.segments.size(), maxSegments)));
  for (const auto& [start, end] : material.segments) {
    if (out.size() >= maxSegments) break;
    if (clip != nullptr) {
      const Aabb2 box{std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
                      std::max(start.y, end.y)};
      if (!box.intersects(*clip)) continue;
    }
    out.push_back({start, end});
  }
  return out;
}

}  // namespace kv
