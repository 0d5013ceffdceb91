// Point chains of lines and paths, points along them, and reversed vertex lists.
#include "commands/editing/curve_sampling.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"

namespace kv {

std::vector<Vec2> curvePoints(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = store.findLine(id);
    // A ray's second point is a direction: it has no end to sample.
    if (!line || line->isRay) return {};
    return {line->a, line->b};
  }
  if (kind == static_cast<std::uint8_t>(EntityKind::kPolyline) ||
      kind == static_cast<std::uint8_t>(EntityKind::kCurve)) {
    // Only points come back, without bulges, so pointAtFraction measures straight from one to the
    // next.
    return store.copyPathPoints(id);
  }
  return {};
}

// Builds running lengths, finds the segment that holds the target length and interpolates in it.
// For (0, 0), (4, 0), (4, 6) the running lengths are 0, 4, 10; fraction 0.7 gives target 7, index
// 2 and u = 0.5, so the point is (4, 3).
Vec2 pointAtFraction(const std::vector<Vec2>& chain, double fraction) {
  if (chain.empty()) return {0.0, 0.0};
  if (chain.size() == 1) return chain.front();
  std::vector<double> cumulative(chain.size(), 0.0);
  for (std::size_t i = 1; i < chain.size(); ++i)
    cumulative[i] = cumulative[i - 1] + distance(chain[i], chain[i - 1]);
  const double total = cumulative.back();
  if (!(total > 1e-15)) return chain.front();
  // A NaN fraction counts as the start.
  const double clamped = fraction >= 0.0 ? std::fmin(fraction, 1.0) : 0.0;
  const double target = total * clamped;
  // This finds the first vertex at or past the target, so a target of 0 gives index 0, which has
  // no previous vertex and is returned on its own below.
  const auto found = std::lower_bound(cumulative.begin(), cumulative.end(), target);
  if (found == cumulative.end()) return chain.back();
  const std::size_t k = static_cast<std::size_t>(found - cumulative.begin());
  if (k == 0) return chain.front();
  const double span = cumulative[k] - cumulative[k - 1];
  const double u = span > 0.0 ? (target - cumulative[k - 1]) / span : 0.0;
  return chain[k - 1] + (chain[k] - chain[k - 1]) * u;
}

void reversePolylineVertices(std::vector<PolylineVertex>& vertices) {
  std::reverse(vertices.begin(), vertices.end());
  // A vertex holds the data of the segment that starts at it, so after the reversal that data sits
  // one place too late. Going upwards reads each vertex before it is overwritten. Bulges 0.5, 0.2,
  // 0 become -0.2, -0.5, 0.
  for (std::size_t k = 0; k + 1 < vertices.size(); ++k) {
    const PolylineVertex& segment = vertices[k + 1];
    vertices[k].bulge = -segment.bulge;
    vertices[k].startWidth = segment.endWidth;
    vertices[k].endWidth = segment.startWidth;
  }
  // The new last vertex still holds the data of the old first segment, which has already been
  // handed to the vertex before it.
  if (!vertices.empty()) {
    vertices.back().bulge = 0.0;
    vertices.back().startWidth = 0.0;
    vertices.back().endWidth = 0.0;
  }
}

}  // namespace kv
