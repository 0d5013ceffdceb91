#include "exchange/threedm/threedm_nurbs.h"

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "exchange/threedm/threedm_stream_reader.h"

namespace kv {
namespace {

// A control point in homogeneous form (w * x, w * y, w * z, w).
using Homogeneous = std::array<double, 4>;

bool consistent(std::uint32_t order, std::size_t count, std::size_t knotCount) {
  return order >= 2 && order <= kMaxThreeDmNurbsOrder && count >= order &&
         knotCount == order + count - 2;
}

// The knot of the full (clamped-end) vector at index j, from the library's shorter form.
double fullKnot(std::span<const double> knots, std::size_t j) {
  if (j == 0) return knots.front();
  if (j - 1 >= knots.size()) return knots.back();
  return knots[j - 1];
}

// de Boor's algorithm on homogeneous points; cv(i) gives control point i.
template <typename ControlPoint>
std::optional<Homogeneous> deBoor(std::uint32_t order, std::size_t count,
                                  std::span<const double> knots, double t, ControlPoint cv) {
  if (!std::isfinite(t)) return std::nullopt;
  const std::size_t degree = order - 1;
  const double start = knots[order - 2];
  const double end = knots[count - 1];
  if (!(start < end)) return std::nullopt;
  t = std::fmin(std::fmax(t, start), end);
  // Span k of the full vector: U[k] <= t < U[k + 1], the last non-empty span at the end.
  std::size_t k = degree;
  while (k + 1 < count && fullKnot(knots, k + 1) <= t)
    ++k;
  while (k > degree && !(fullKnot(knots, k) < fullKnot(knots, k + 1)))
    --k;
  std::array<Homogeneous, kMaxThreeDmNurbsOrder> d;
  for (std::size_t j = 0; j <= degree; ++j)
    d[j] = cv(j + k - degree);
  for (std::size_t r = 1; r <= degree; ++r) {
    for (std::size_t j = degree; j >= r; --j) {
      const double left = fullKnot(knots, j + k - degree);
      const double span = fullKnot(knots, j + 1 + k - r) - left;
      const double alpha = span > 0.0 ? (t - left) / span : 0.0;
      for (int c = 0; c < 4; ++c)
        d[j][c] = (1.0 - alpha) * d[j - 1][c] + alpha * d[j][c];
    }
  }
  return d[degree];
}

std::optional<Vec3> toPoint(const std::optional<Homogeneous>& h) {
  if (!h) return std::nullopt;
  const double w = (*h)[3];
  if (!(w > 0.0) || !std::isfinite(w)) return std::nullopt;
  const Vec3 p{(*h)[0] / w, (*h)[1] / w, (*h)[2] / w};
  if (!isFinite(p)) return std::nullopt;
  return p;
}

Homogeneous homogeneous(Vec3 p, double w) {
  return {p.x * w, p.y * w, p.z * w, w};
}

bool surfaceConsistent(const ThreeDmNurbsSurface& s) {
  return consistent(s.orderU, s.countU, s.knotsU.size()) &&
         consistent(s.orderV, s.countV, s.knotsV.size()) &&
         s.points.size() == std::size_t{s.countU} * s.countV && s.weights.size() == s.points.size();
}

// Row i of the surface evaluated along v: a homogeneous point.
std::optional<Homogeneous> rowAt(const ThreeDmNurbsSurface& s, std::size_t i, double v) {
  return deBoor(s.orderV, s.countV, s.knotsV, v, [&](std::size_t j) {
    const std::size_t at = i * s.countV + j;
    return homogeneous(s.points[at], s.weights[at]);
  });
}

// Column j of the surface evaluated along u.
std::optional<Homogeneous> columnAt(const ThreeDmNurbsSurface& s, std::size_t j, double u) {
  return deBoor(s.orderU, s.countU, s.knotsU, u, [&](std::size_t i) {
    const std::size_t at = i * s.countV + j;
    return homogeneous(s.points[at], s.weights[at]);
  });
}

}  // namespace

std::optional<Vec3> evaluateThreeDmCurve(const ThreeDmNurbsCurve& curve, double t) {
  if (!consistent(curve.order, curve.points.size(), curve.knots.size()) ||
      curve.weights.size() != curve.points.size()) {
    return std::nullopt;
  }
  return toPoint(deBoor(curve.order, curve.points.size(), curve.knots, t, [&](std::size_t i) {
    return homogeneous(curve.points[i], curve.weights[i]);
  }));
}

std::optional<Vec3> evaluateThreeDmSurface(const ThreeDmNurbsSurface& surface, double u, double v) {
  if (!surfaceConsistent(surface)) return std::nullopt;
  // Only the orderU rows of u's span matter; evaluating every row keeps this simple, and point
  // evaluation of whole surfaces is rare (iso-curves take the exact form below).
  std::vector<Homogeneous> all(surface.countU);
  for (std::size_t i = 0; i < surface.countU; ++i) {
    const auto row = rowAt(surface, i, v);
    if (!row) return std::nullopt;
    all[i] = *row;
  }
  return toPoint(deBoor(surface.orderU, surface.countU, surface.knotsU, u,
                        [&](std::size_t i) { return all[i]; }));
}

ThreeDmCurve threeDmIsoCurve(const ThreeDmNurbsSurface& surface, int direction, double c) {
  ThreeDmCurve iso;
  if (!surfaceConsistent(surface)) return iso;
  const bool alongU = direction == 0;
  const std::size_t count = alongU ? surface.countU : surface.countV;
  ThreeDmNurbsCurve& nurbs = iso.nurbs;
  for (std::size_t i = 0; i < count; ++i) {
    const auto h = alongU ? rowAt(surface, i, c) : columnAt(surface, i, c);
    if (!h || !((*h)[3] > 0.0) || !std::isfinite((*h)[3])) return ThreeDmCurve{};
    const double w = (*h)[3];
    nurbs.points.push_back({(*h)[0] / w, (*h)[1] / w, (*h)[2] / w});
    nurbs.weights.push_back(w);
  }
  nurbs.order = alongU ? surface.orderU : surface.orderV;
  nurbs.knots = alongU ? surface.knotsU : surface.knotsV;
  const double* domain = alongU ? surface.domainU : surface.domainV;
  iso.domainStart = domain[0];
  iso.domainEnd = domain[1];
  // Clamped ends pass through the end control points.
  iso.closed = nurbs.points.front() == nurbs.points.back();
  // A degree-1 iso-curve is the polyline through its control points.
  if (nurbs.order == 2) iso.polyline = nurbs.points;
  return iso;
}

}  // namespace kv
