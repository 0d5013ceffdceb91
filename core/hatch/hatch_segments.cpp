// The hatch segment generator: line ranges over the region, boundary crossings, even-odd
// inside tests, view clipping and dash splitting.
#include "core/hatch/hatch_segments.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/aabb2.h"
#include "core/store/surface_material.h"

namespace kv {
namespace {

// Line indices beyond this are not exact integers in a double, and converting a larger or
// non-finite value to an integer is undefined.
constexpr double kMaxExactLineIndex = 9007199254740992.0;  // 2^53

// Even-odd over all loops together: a loop with an odd crossing count toggles the result.
bool insideLoops(const std::vector<std::vector<Vec2>>& loops, Vec2 m) {
  bool inside = false;
  for (const std::vector<Vec2>& loop : loops) {
    const std::size_t count = loop.size();
    if (count < 3) continue;
    bool odd = false;
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
      const Vec2 pi = loop[i];
      const Vec2 pj = loop[j];
      if ((m.y < pi.y) != (m.y < pj.y) && m.x < (pj.x - pi.x) * (m.y - pi.y) / (pj.y - pi.y) + pi.x)
        odd = !odd;
    }
    if (odd) inside = !inside;
  }
  return inside;
}

// The parameters at which line origin + t * (c, n) crosses the loop edges, start vertex in and
// end vertex out.
void collectCrossings(const std::vector<std::vector<Vec2>>& loops, Vec2 origin, double c, double n,
                      std::vector<double>& crossings) {
  crossings.clear();
  for (const std::vector<Vec2>& loop : loops) {
    const std::size_t count = loop.size();
    if (count < 2) continue;
    for (std::size_t j = 0; j < count; ++j) {
      const Vec2 p = loop[j];
      const Vec2 e = loop[(j + 1) % count] - p;
      const double d = c * e.y - n * e.x;
      if (std::fabs(d) <= 1e-12) continue;
      const double px = p.x - origin.x;
      const double py = p.y - origin.y;
      const double u = (n * px - c * py) / d;
      if (u >= -1e-10 && u < 0.9999999999) crossings.push_back((e.y * px - e.x * py) / d);
    }
  }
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

void generateFamily(const std::vector<std::vector<Vec2>>& loops, const HatchLineFamily& family,
                    const Aabb2& region, const Aabb2* view, std::uint64_t maxSegments,
                    std::vector<HatchSegment>& out, std::vector<double>& crossings) {
  const double c = std::cos(family.angle);
  const double n = std::sin(family.angle);
  const double r = n * family.offset.x - c * family.offset.y;
  if (!(std::fabs(r) > 1e-12)) return;
  const auto lineIndex = [&](Vec2 p) {
    return ((p.x - family.base.x) * n - (p.y - family.base.y) * c) / r;
  };
  const Vec2 corners[4] = {{region.minX, region.minY},
                           {region.maxX, region.minY},
                           {region.minX, region.maxY},
                           {region.maxX, region.maxY}};
  double kMin = std::numeric_limits<double>::infinity();
  double kMax = -std::numeric_limits<double>::infinity();
  for (const Vec2 corner : corners) {
    const double k = lineIndex(corner);
    // A NaN index must not slip through min and max unnoticed.
    if (std::isnan(k)) return;
    kMin = std::min(kMin, k);
    kMax = std::max(kMax, k);
  }
  const double first = std::floor(kMin) - 1.0;
  const double last = std::ceil(kMax) + 1.0;
  if (!(first >= -kMaxExactLineIndex && last <= kMaxExactLineIndex)) return;
  if (last - first > static_cast<double>(kMaxHatchLinesPerFamily)) return;

  const Vec2 d{c, n};
  for (auto k = static_cast<std::int64_t>(first); k <= static_cast<std::int64_t>(last); ++k) {
    if (out.size() >= maxSegments) return;
    const double kd = static_cast<double>(k);
    const Vec2 origin{family.base.x + kd * family.offset.x, family.base.y + kd * family.offset.y};
    collectCrossings(loops, origin, c, n, crossings);
    if (crossings.size() < 2) continue;
    sortAndMerge(crossings);

    Interval visible;
    if (view != nullptr) {
      if (!clipSlab(visible, origin.x, c, view->minX, view->maxX)) continue;
      if (!clipSlab(visible, origin.y, n, view->minY, view->maxY)) continue;
      if (!(visible.from <= visible.to)) continue;
    }
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      double t0 = crossings[i];
      double t1 = crossings[i + 1];
      if (t1 - t0 <= 1e-10) continue;
      if (view != nullptr) {
        t0 = std::max(t0, visible.from);
        t1 = std::min(t1, visible.to);
        if (!(t1 - t0 > 1e-10)) continue;
      }
      const Vec2 mid = origin + d * ((t0 + t1) / 2.0);
      if (!insideLoops(loops, mid)) continue;
      appendHatchDashes(out, origin, d, t0, t1, family.dashes, maxSegments);
      if (out.size() >= maxSegments) return;
    }
  }
}

}  // namespace

std::vector<HatchSegment> generateHatchFamilySegments(const std::vector<std::vector<Vec2>>& loops,
                                                      const std::vector<HatchLineFamily>& families,
                                                      std::uint64_t maxSegments,
                                                      const Aabb2* view) {
  std::vector<HatchSegment> out;
  if (loops.empty() || families.empty()) return out;
  Aabb2 box;
  for (const std::vector<Vec2>& loop : loops) {
    for (const Vec2 point : loop)
      box.expand(point);
  }
  if (!box.isValid()) return out;
  const Aabb2* clip = view != nullptr && view->isValid() ? view : nullptr;
  Aabb2 region = box;
  if (clip != nullptr) {
    region = {std::max(box.minX, clip->minX), std::max(box.minY, clip->minY),
              std::min(box.maxX, clip->maxX), std::min(box.maxY, clip->maxY)};
    if (!region.isValid()) return out;
  }
  std::vector<double> crossings;
  for (const HatchLineFamily& family : families) {
    if (out.size() >= maxSegments) break;
    generateFamily(loops, family, region, clip, maxSegments, out, crossings);
  }
  return out;
}

void appendHatchDashes(std::vector<HatchSegment>& out, Vec2 origin, Vec2 direction, double t0,
                       double t1, const std::vector<double>& dashes, std::uint64_t maxSegments) {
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
  if (std::none_of(dashes.begin(), dashes.end(), [](double dash) { return dash >= 0.0; })) return;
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
    const double end = std::min(t0 + std::max(rem, 1e-12), t1);
    // Far from the origin a short element no longer moves t0; the rest cannot be drawn apart.
    if (!(end > t0)) return;
    if (dashes[i] >= 0.0 && end - t0 > 1e-10) out.push_back({at(t0), at(end)});
    i = (i + 1) % dashes.size();
    rem = std::fabs(dashes[i]) > 1e-12 ? std::fabs(dashes[i]) : dotLength;
    t0 = end;
  }
}

std::vector<HatchSegment> hatchPatternSegments(const std::vector<std::vector<Vec2>>& loops,
                                               const SurfaceMaterial& material, const Aabb2* view,
                                               std::uint64_t maxSegments) {
  if (material.kind != kMaterialPatternHatch) return {};
  if (!material.patternLines.empty())
    return generateHatchFamilySegments(loops, material.patternLines, maxSegments, view);
  const Aabb2* clip = view != nullptr && view->isValid() ? view : nullptr;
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
