// The range of array cells along one step that can meet the view, computed from the step
// instead of testing each of up to 65,535 cells.
#include "render/core/internal/reference_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::render {
namespace {

// Cells within this relative distance of the view's edge are kept.
constexpr double kRangeSlack = 1e-9;

double slack(double value) {
  return kRangeSlack * std::max(1.0, std::fabs(value));
}

}  // namespace

bool isBoundedBox(const Aabb2& box) {
  return box.isValid() && std::isfinite(box.minX) && std::isfinite(box.minY) &&
         std::isfinite(box.maxX) && std::isfinite(box.maxY);
}

Aabb2 unboundedBox() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {-inf, -inf, inf, inf};
}

CellRange cellsMeetingView(const Aabb2& firstCell, Vec2 step, const Aabb2& view,
                           std::uint64_t count) {
  if (count == 0) return {};
  if (!firstCell.isValid() || !view.isValid()) return {};
  const CellRange all{0, count};
  if (!isBoundedBox(firstCell) || !isBoundedBox(view)) return all;
  double low = 0.0;
  double high = static_cast<double>(count - 1);
  // Cell k meets the view on one axis when view.min - cell.max <= k * s <= view.max - cell.min.
  const auto constrain = [&](double s, double cellMin, double cellMax, double viewMin,
                             double viewMax) {
    const double below = viewMin - cellMax;
    const double above = viewMax - cellMin;
    if (s == 0.0) {
      if (below > 0.0 || above < 0.0) high = -1.0;
      return;
    }
    double a = below / s;
    double b = above / s;
    if (s < 0.0) std::swap(a, b);
    low = std::max(low, a - slack(a));
    high = std::min(high, b + slack(b));
  };
  constrain(step.x, firstCell.minX, firstCell.maxX, view.minX, view.maxX);
  constrain(step.y, firstCell.minY, firstCell.maxY, view.minY, view.maxY);
  if (std::isnan(low) || std::isnan(high)) return all;
  if (high < low || high < 0.0 || low > static_cast<double>(count - 1)) return {};
  const double first = std::ceil(std::max(low, 0.0));
  const double last = std::floor(std::min(high, static_cast<double>(count - 1)));
  if (last < first) return {};
  return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last) + 1};
}

}  // namespace kv::render
