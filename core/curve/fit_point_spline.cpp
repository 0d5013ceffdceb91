/*
 * Finds the NURBS curve that passes through a list of fit points, with optional directions at its
 * ends. Repeated points are dropped, the rest get parameters by chord length, and a knot vector is
 * derived from those. Each point and each usable tangent then becomes one linear equation in the
 * unknown control points. The equations are laid out in curve order so that their non-zero values
 * stay near the diagonal, which the banded solver depends on. Bad input, a singular system or a
 * curve that fails its own validity check gives an empty result.
 */
#include "core/curve/fit_point_spline.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kv {
namespace {

// The highest degree used; too few conditions lower it, as two points without tangents make a
// straight line of degree 1.
constexpr std::uint32_t kFitDegree = 3;
// A pivot at or below this is a singular system.
constexpr double kMinPivot = 1e-300;
// A tangent shorter than this gives no direction.
constexpr double kMinTangentLength = 1e-12;

// One row of the system: its non-zero values by column, few and unordered.
struct SparseRow {
  std::vector<std::pair<std::size_t, double>> values;

  // A column without an entry is a zero of the matrix.
  double at(std::size_t column) const {
    for (const auto& [c, v] : values)
      if (c == column) return v;
    return 0.0;
  }
  // Merges into an existing entry, which keeps at most one per column; at() returns the first
  // match and would miss a second one.
  void add(std::size_t column, double value) {
    for (auto& [c, v] : values) {
      if (c == column) {
        v += value;
        return;
      }
    }
    values.emplace_back(column, value);
  }
  // Drops the entry outright, since subtraction may leave a rounding residue where elimination
  // needs a true zero.
  void erase(std::size_t column) {
    std::erase_if(values, [column](const auto& entry) { return entry.first == column; });
  }
};

// The knot span index i with knots[i] <= u < knots[i + 1], clamped to the domain.
std::size_t findSpan(const std::vector<double>& knots, std::size_t degree, std::size_t count,
                     double u) {
  // The end of the domain belongs to no half-open span, so it takes the last one. With degree 3, 5
  // control points and one interior knot 0.5, u = 1 gives 4, and so does u = 0.5.
  if (u >= knots[count]) return count - 1;
  if (u <= knots[degree]) return degree;
  std::size_t low = degree;
  std::size_t high = count;
  std::size_t middle = (low + high) / 2;
  // The early returns leave u strictly inside the domain, so with ascending knots the bisection
  // always has a span to find.
  while (u < knots[middle] || u >= knots[middle + 1]) {
    if (u < knots[middle]) {
      high = middle;
    } else {
      low = middle;
    }
    middle = (low + high) / 2;
  }
  return middle;
}

// The degree + 1 basis functions that do not vanish at u (Cox-de Boor).
std::vector<double> basisFunctions(const std::vector<double>& knots, std::size_t degree,
                                   std::size_t span, double u) {
  // Built up degree by degree in one array: pass j turns the j functions of degree j - 1 into j +
  // 1 of degree j.
  std::vector<double> values(degree + 1, 0.0);
  std::vector<double> left(degree + 1, 0.0);
  std::vector<double> right(degree + 1, 0.0);
  values[0] = 1.0;
  for (std::size_t j = 1; j <= degree; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    double saved = 0.0;
    for (std::size_t r = 0; r < j; ++r) {
      const double denominator = right[r + 1] + left[j - r];
      // Repeated knots can make the denominator zero; the recurrence counts such a term as 0.
      const double term = denominator == 0.0 ? 0.0 : values[r] / denominator;
      // Each old value is split between two neighbours: one share is added here and the other
      // waits in saved for the next function, so overwriting values[r] loses nothing.
      values[r] = saved + right[r + 1] * term;
      saved = left[j - r] * term;
    }
    values[j] = saved;
  }
  return values;
}

// Solves rows * x = right by elimination with partial pivoting among the rows at most reach
// below the diagonal (the band), every right side a point. Empty when the matrix is singular.
std::optional<std::vector<Vec2>> solveBanded(std::vector<SparseRow> rows, std::vector<Vec2> right,
                                             std::size_t reach) {
  // Both arguments are taken by value because elimination rewrites them.
  const std::size_t n = rows.size();
  for (std::size_t column = 0; column < n; ++column) {
    std::size_t pivot = column;
    double best = std::fabs(rows[column].at(column));
    // Rows further down are taken to hold zero in this column and are never looked at, so the
    // caller must order the rows to make that true.
    for (std::size_t r = column + 1; r < n && r <= column + reach; ++r) {
      const double v = std::fabs(rows[r].at(column));
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    // The negated test also stops on a NaN pivot.
    if (!(best > kMinPivot)) return std::nullopt;
    std::swap(rows[column], rows[pivot]);
    // The right side must follow its row, or the equation would be paired with another point.
    std::swap(right[column], right[pivot]);
    const double head = rows[column].at(column);
    for (std::size_t r = column + 1; r < n && r <= column + reach; ++r) {
      const double factor = rows[r].at(column) / head;
      if (factor == 0.0) continue;
      // Entries are added to row r while the pivot row is being read; r is always greater than
      // column, so the list being iterated does not change.
      for (const auto& [c, v] : rows[column].values)
        rows[r].add(c, -factor * v);
      rows[r].erase(column);
      right[r] = right[r] - right[column] * factor;
    }
  }
  std::vector<Vec2> x(n);
  // Back substitution from the last unknown up, so each x[c] with c > r is already known. The loop
  // form lets the unsigned index reach 0 without wrapping into the body.
  for (std::size_t r = n; r-- > 0;) {
    Vec2 sum = right[r];
    for (const auto& [c, v] : rows[r].values)
      if (c > r) sum = sum - x[c] * v;
    x[r] = sum * (1.0 / rows[r].at(r));
  }
  return x;
}

// A missing, non-finite or too short tangent is treated as not given, so it drops its condition
// instead of failing the interpolation.
std::optional<Vec2> usableTangent(const std::optional<Vec2>& tangent) {
  if (!tangent || !std::isfinite(tangent->x) || !std::isfinite(tangent->y)) return std::nullopt;
  if (!(std::hypot(tangent->x, tangent->y) > kMinTangentLength)) return std::nullopt;
  return tangent;
}

}  // namespace

std::optional<NurbsCurveData> interpolateFitPoints(std::span<const Vec2> fitPoints,
                                                   std::optional<Vec2> startTangent,
                                                   std::optional<Vec2> endTangent) {
  std::vector<Vec2> points;
  for (const Vec2& p : fitPoints) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // Only exact repeats next to each other are dropped. They would share one parameter and
    // produce two identical rows, a singular system; a point revisited later is kept.
    if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
  }
  // Each end tangent adds a control point.
  if (points.size() < 2 || points.size() > kMaxNurbsControlPoints - 2) return std::nullopt;
  // Running length along the points, divided by the total below. For (0, 0), (3, 4), (3, 9) it is
  // 0, 5, 10 and the parameters are 0, 0.5, 1.
  std::vector<double> chords{0.0};
  for (std::size_t i = 1; i < points.size(); ++i)
    chords.push_back(chords.back() +
                     std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  const double total = chords.back();
  if (!(total > 0.0) || !std::isfinite(total)) return std::nullopt;
  std::vector<double> params;
  params.reserve(chords.size());
  for (const double chord : chords)
    params.push_back(chord / total);
  params.back() = 1.0;

  const std::size_t last = points.size() - 1;
  const std::optional<Vec2> start = usableTangent(startTangent);
  const std::optional<Vec2> end = usableTangent(endTangent);
  // Only the tangent's direction counts. Its length becomes the total chord length, which suits
  // the speed of a curve that covers that distance while its parameter goes from 0 to 1.
  const auto scaled = [total](Vec2 t) { return t * (total / std::hypot(t.x, t.y)); };
  // One control point per equation keeps the system square.
  const std::size_t count = points.size() + (start ? 1 : 0) + (end ? 1 : 0);
  // Two points with one tangent give 3 control points and degree 2; with both tangents they give 4
  // and a cubic.
  const std::size_t degree = std::min<std::size_t>(kFitDegree, count - 1);

  // Interior knots: with end tangents (one extra condition each) the parameters spread over the
  // knots left, else averages of degree consecutive parameters.
  const std::size_t interiorCount = count - degree - 1;
  std::vector<double> knots(degree + 1, 0.0);
  for (std::size_t j = 1; j <= interiorCount; ++j) {
    if (start || end) {
      // A fractional position among the parameters. Four points with both tangents have 2 interior
      // knots at positions 1 and 2, thus params[1] and params[2]; with one tangent the single knot
      // sits at 1.5, halfway between those two.
      const double at = static_cast<double>(j * last) / static_cast<double>(interiorCount + 1);
      const auto k = static_cast<std::size_t>(std::floor(at));
      const double f = at - static_cast<double>(k);
      knots.push_back(k >= last ? 1.0 : params[k] + f * (params[k + 1] - params[k]));
    } else {
      // Averaging places each knot among the points it governs, so that every basis function has a
      // point to fix it. Five points have one interior knot, the mean of params[1] to params[3].
      double sum = 0.0;
      for (std::size_t i = j; i < j + degree; ++i)
        sum += params[i];
      knots.push_back(sum / static_cast<double>(degree));
    }
  }
  // With degree + 1 equal knots at each end the curve starts and ends on its first and last
  // control points.
  knots.insert(knots.end(), degree + 1, 1.0);

  std::vector<SparseRow> rows;
  std::vector<Vec2> right;
  rows.reserve(count);
  right.reserve(count);
  // States that the curve at u equals p. Only the degree + 1 control points ending at index span
  // have a say there, so the row holds just those columns.
  const auto pointRow = [&](double u, Vec2 p) {
    const std::size_t span = findSpan(knots, degree, count, u);
    const std::vector<double> basis = basisFunctions(knots, degree, span, u);
    SparseRow row;
    for (std::size_t k = 0; k <= degree; ++k)
      row.values.emplace_back(span - degree + k, basis[k]);
    rows.push_back(std::move(row));
    right.push_back(p);
  };
  // States that f times the difference of two neighbouring control points equals the scaled
  // tangent.
  const auto tangentRow = [&](std::size_t first, double f, Vec2 t) {
    rows.push_back({{{first, -f}, {first + 1, f}}});
    right.push_back(scaled(t));
  };
  // From here on the order of the rows matters: the tangent rows sit beside the end point they
  // belong to. Placed elsewhere, their entries could fall outside the band that solveBanded
  // searches.
  pointRow(0.0, points[0]);
  // C'(0) = degree / knots[degree + 1] * (P1 - P0), and alike at the end.
  if (start) tangentRow(0, static_cast<double>(degree) / knots[degree + 1], *start);
  for (std::size_t i = 1; i < last; ++i)
    pointRow(params[i], points[i]);
  // With no interior knots knots[count - 1] is 0, so a cubic gets the factor 3.
  if (end) tangentRow(count - 2, static_cast<double>(degree) / (1.0 - knots[count - 1]), *end);
  pointRow(1.0, points[last]);

  std::optional<std::vector<Vec2>> control =
      solveBanded(std::move(rows), std::move(right), degree + 2);
  if (!control) return std::nullopt;
  NurbsCurveData curve;
  curve.degree = static_cast<std::uint32_t>(degree);
  curve.flags = kPlanarSplineFlag;
  curve.controlPoints = std::move(*control);
  curve.knots = std::move(knots);
  // Equal weights make the curve an ordinary polynomial spline, which is what the equations above
  // assumed.
  curve.weights.assign(curve.controlPoints.size(), 1.0);
  if (!curve.isValid()) return std::nullopt;
  return curve;
}

// The list is taken by value so that closing it does not touch the caller's points. Closing
// repeats the first point at the end, which makes the ends meet but sets no common direction
// there. Two points or fewer are left open.
std::optional<NurbsCurveData> splineThroughFitPoints(std::vector<Vec2> fitPoints, bool closed,
                                                     std::optional<Vec2> startTangent,
                                                     std::optional<Vec2> endTangent) {
  if (closed && fitPoints.size() > 2 && !(fitPoints.front() == fitPoints.back()))
    fitPoints.push_back(fitPoints.front());
  return interpolateFitPoints(fitPoints, startTangent, endTangent);
}

}  // namespace kv
