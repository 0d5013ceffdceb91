// Grid line builders, bounded in lines and loop counts whatever the zoom or the view's offset.
#include "render/screen/grid_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/screen/grid_steps.h"

namespace kv::render {
namespace {

constexpr double kMinBaseSpacing = 1e-9;
constexpr double kMinPixelsPerUnit = 1e-12;
// Repaints run every frame: these keep the work per frame bounded at any zoom.
constexpr std::size_t kMaxRectLines = 512;
constexpr std::size_t kMaxPolarLines = 4096;
constexpr double kMaxRings = 48.0;
constexpr double kChordPixels = 24.0;
constexpr double kMinChords = 24.0;
constexpr double kMaxChords = 160.0;
constexpr std::size_t kChordFloor = 8;
constexpr double kSpokeBudget = 72.0;
constexpr double kAxisTolerance = 1e-7;
// The step searches below are bounded like those of the step functions.
constexpr int kMaxBudgetEnlargements = 64;
// Past 2^53 consecutive integers no longer differ as doubles; there `x + 1 == x`.
constexpr double kExactIntegerLimit = 9007199254740992.0;

// Every tenth line of the drawing's own spacing, counted from the origin, is major. A
// quotient outside the exactly representable integers has no meaningful multiple of ten.
bool isMajorCoordinate(double coordinate, double baseSpacing) {
  const double quotient = coordinate / baseSpacing;
  if (!(std::fabs(quotient) < kExactIntegerLimit)) return false;
  return std::llround(quotient) % 10 == 0;
}

GridLineSet startSet(double baseSpacing, double pixelsPerUnit, double minGapPixels, bool polar) {
  GridLineSet set;
  set.baseSpacing =
      std::isnan(baseSpacing) ? kMinBaseSpacing : std::max(baseSpacing, kMinBaseSpacing);
  set.spacing = adaptiveGridSpacing(set.baseSpacing, pixelsPerUnit, minGapPixels,
                                    std::min(1.0, set.baseSpacing));
  set.polar = polar;
  return set;
}

// Grows `spacing` by nice steps while `cellsAt(spacing)` exceeds `budget`.
template <typename CellCount>
void enlargeToBudget(GridLineSet& set, double budget, CellCount cellsAt) {
  for (int i = 0; i < kMaxBudgetEnlargements && cellsAt(set.spacing) > budget; ++i) {
    const double next = nextNiceGridStep(set.baseSpacing, set.spacing);
    if (!(next > set.spacing)) break;
    set.spacing = next;
  }
}

// Number of steps of `d` from `low` to `high` plus the quarter-step allowance for the running
// sum, as a loop count; 0 when the span is not finite.
std::size_t stepsInSpan(double low, double high, double d, std::size_t cap) {
  const double count = std::floor((high - low) / d + 0.25) + 1.0;
  if (!(count > 0.0)) return 0;
  return count >= static_cast<double>(cap) ? cap : static_cast<std::size_t>(count);
}

}  // namespace

GridLineSet buildGridLines(const std::array<Vec2, 4>& corners, Vec2 origin, double angleRadians,
                           double baseSpacing, double pixelsPerUnit, double minGapPixels) {
  GridLineSet set = startSet(baseSpacing, pixelsPerUnit, minGapPixels, false);
  if (!(pixelsPerUnit > kMinPixelsPerUnit)) return set;
  const double c = std::cos(angleRadians);
  const double s = std::sin(angleRadians);
  double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
  for (const Vec2& q : corners) {
    const double dx = q.x - origin.x;
    const double dy = q.y - origin.y;
    const double u = dx * c + dy * s;
    const double v = dy * c - dx * s;
    uMin = std::min(uMin, u);
    uMax = std::max(uMax, u);
    vMin = std::min(vMin, v);
    vMax = std::max(vMax, v);
  }
  if (!(uMin <= uMax) || !(vMin <= vMax)) return set;
  const double width = std::max(uMax - uMin, 0.0);
  const double height = std::max(vMax - vMin, 0.0);
  enlargeToBudget(set, static_cast<double>(kMaxRectLines),
                  [&](double d) { return height / d + width / d; });

  const double d = set.spacing;
  const double uLow = std::floor(uMin / d) * d;
  const double uHigh = std::ceil(uMax / d) * d;
  const double vLow = std::floor(vMin / d) * d;
  const double vHigh = std::ceil(vMax / d) * d;
  const double wanted = (vHigh - vLow) / d + (uHigh - uLow) / d + 4.0;
  set.lines.reserve(wanted < static_cast<double>(kMaxRectLines) ? static_cast<std::size_t>(wanted)
                                                                : kMaxRectLines);
  const auto toWorld = [&](double u, double v) {
    return Vec2{origin.x + u * c - v * s, origin.y + u * s + v * c};
  };
  // Loops end by count: far from the origin `u + d == u`, and a running sum would never end.
  const std::size_t uCount = stepsInSpan(uLow, uHigh, d, kMaxRectLines);
  double u = uLow;
  for (std::size_t i = 0; i < uCount && set.lines.size() < kMaxRectLines; ++i, u += d)
    set.lines.push_back(
        {toWorld(u, vLow - d), toWorld(u, vHigh + d), isMajorCoordinate(u, set.baseSpacing)});
  const std::size_t vCount = stepsInSpan(vLow, vHigh, d, kMaxRectLines);
  double v = vLow;
  for (std::size_t i = 0; i < vCount && set.lines.size() < kMaxRectLines; ++i, v += d)
    set.lines.push_back(
        {toWorld(uLow - d, v), toWorld(uHigh + d, v), isMajorCoordinate(v, set.baseSpacing)});
  return set;
}

GridLineSet buildPolarGridLines(const std::array<Vec2, 4>& corners, Vec2 centre,
                                double angleRadians, double baseSpacing, double pixelsPerUnit,
                                double polarIncrementDegrees, double minGapPixels) {
  GridLineSet set = startSet(baseSpacing, pixelsPerUnit, minGapPixels, true);
  if (!(pixelsPerUnit > kMinPixelsPerUnit)) return set;
  double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
  double reach = 0.0;
  for (const Vec2& q : corners) {
    xMin = std::min(xMin, q.x);
    xMax = std::max(xMax, q.x);
    yMin = std::min(yMin, q.y);
    yMax = std::max(yMax, q.y);
    reach = std::max(reach, std::hypot(q.x - centre.x, q.y - centre.y));
  }
  if (!(xMin <= xMax) || !(yMin <= yMax)) return set;
  if (!(reach > 0.0) || !std::isfinite(reach)) return set;
  const double gapX = centre.x < xMin ? xMin - centre.x : centre.x > xMax ? centre.x - xMax : 0.0;
  const double gapY = centre.y < yMin ? yMin - centre.y : centre.y > yMax ? centre.y - yMax : 0.0;
  const double nearest = std::hypot(gapX, gapY);
  enlargeToBudget(set, kMaxRings, [&](double d) { return (reach - nearest) / d; });

  const double d = set.spacing;
  // Ring indices stay in doubles: far from the centre they exceed every integer type.
  const double firstRing = std::max(1.0, std::floor(nearest / d));
  const double lastRing = std::max(firstRing, std::ceil(reach / d) + 1.0);

  set.polarStepDegrees = adaptivePolarStep(std::fabs(polarIncrementDegrees), kSpokeBudget);
  const auto spokes =
      static_cast<std::size_t>(std::max(std::ceil(360.0 / set.polarStepDegrees), 2.0));
  set.lines.reserve(std::min(spokes + 1024, kMaxPolarLines));

  const double spokeLength = reach + 1.5 * d;
  for (std::size_t j = 0; j < spokes && set.lines.size() < kMaxPolarLines; ++j) {
    const double degrees = static_cast<double>(j) * set.polarStepDegrees;
    const double a = degrees * std::numbers::pi / 180.0 + angleRadians;
    const double onAxis = std::fmod(std::fabs(degrees), 90.0);
    set.lines.push_back(
        {centre,
         {centre.x + std::cos(a) * spokeLength, centre.y + std::sin(a) * spokeLength},
         onAxis < kAxisTolerance || onAxis > 90.0 - kAxisTolerance});
  }

  // Rings are counted, not stepped by `k + 1`, which stops growing past 2^53.
  const std::size_t ringCount = stepsInSpan(firstRing, lastRing, 1.0, kMaxPolarLines);
  for (std::size_t i = 0; i < ringCount && set.lines.size() < kMaxPolarLines; ++i) {
    const double r = (firstRing + static_cast<double>(i)) * d;
    if (nearest > r + d) continue;
    double chords = std::clamp(std::ceil(r * 2.0 * std::numbers::pi * pixelsPerUnit / kChordPixels),
                               kMinChords, kMaxChords);
    if (std::isnan(chords)) chords = kMinChords;
    auto n = static_cast<std::size_t>(chords);
    if (set.lines.size() + n > kMaxPolarLines) n = kMaxPolarLines - set.lines.size();
    if (n < kChordFloor) break;
    const bool major = set.baseSpacing > 1e-12 && isMajorCoordinate(r, set.baseSpacing);
    Vec2 previous{centre.x + r * std::cos(angleRadians), centre.y + r * std::sin(angleRadians)};
    for (std::size_t p = 1; p <= n; ++p) {
      const double a =
          angleRadians + static_cast<double>(p) * 2.0 * std::numbers::pi / static_cast<double>(n);
      const Vec2 point{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
      set.lines.push_back({previous, point, major});
      previous = point;
    }
  }
  return set;
}

}  // namespace kv::render
