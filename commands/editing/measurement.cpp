// Areas, section moments, lengths and the bounding rectangle of native entities.
#include "commands/editing/measurement.h"

#include <cmath>
#include <vector>

#include "commands/editing/new_records.h"
#include "core/command_geometry/hatch_loop_sign.h"
#include "core/command_geometry/polygon_area_properties.h"
#include "document/document.h"

namespace kv {

namespace {

// Measures areas, section moments and lengths from the points the store holds, and draws a
// rectangle around a selection. A closed path is treated as one loop; a surface is the sum of its
// loops, each weighted by the sign hatchLoopSign gives. Lengths add up straight distances between
// stored points and use no signs. closedObjectArea passes over a surface loop it cannot use, while
// sectionProperties refuses the whole surface, so the two can answer differently for one entity.
// Only boundingBoxRectangle changes the document.
bool isPathKind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(EntityKind::kPolyline) ||
         kind == static_cast<std::uint8_t>(EntityKind::kCurve);
}

// The stored points of a closed path with at least minPoints of them; empty otherwise.
std::span<const Vec2> closedPathPoints(const GeometryStore& store, std::uint64_t id,
                                       std::size_t minPoints) {
  if (!isPathKind(store.entityKind(id))) return {};
  const PathRecord* path = store.pathRecord(id);
  if (!path || !path->closed) return {};
  const std::span<const Vec2> points = store.pathPoints(id);
  if (points.size() < minPoints) return {};
  return points;
}

// An empty or one-point chain has length 0, as the loop starts at the second point.
double chainLength(std::span<const Vec2> points, bool closing) {
  double total = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    total += distance(points[i - 1], points[i]);
  // With two points the closing edge would run back over the only edge and double the length. A
  // unit square has 3 from the loop and 1 from here.
  if (closing && points.size() > 2) total += distance(points.back(), points.front());
  return total;
}

// The values are filled in by position, so their order must match the fields of SectionProperties.
std::optional<SectionProperties> fromProperties(const PolygonAreaProperties& properties) {
  const PrincipalMoments principal = principalMoments(properties);
  if (!principal.valid) return std::nullopt;
  return SectionProperties{properties.area,        properties.centroidX,   properties.centroidY,
                           properties.ixxCentroid, properties.iyyCentroid, properties.ixyCentroid,
                           principal.maximum,      principal.minimum,      principal.angle};
}

// The composite of a surface's loops, holes subtracted about the net centroid.
std::optional<SectionProperties> surfaceSection(const GeometryStore& store, std::uint64_t id) {
  // Two passes are needed: the first finds the net area and centroid, and only then can each
  // loop's moments be shifted to that centroid.
  const std::uint32_t loopCount = store.surfaceLoopCount(id);
  std::vector<PolygonAreaProperties> loops;
  std::vector<double> signs;
  double area = 0.0;
  double momentX = 0.0;
  double momentY = 0.0;
  for (std::uint32_t i = 0; i < loopCount; ++i) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, i);
    // A single unusable loop empties the whole result, since leaving it out would shift the
    // centroid and every moment.
    if (points.size() <= 2) return std::nullopt;
    const PolygonAreaProperties loop = polygonAreaProperties(points);
    const std::optional<double> sign = hatchLoopSign(store, id, i);
    if (!loop.valid || !sign) return std::nullopt;
    area += *sign * loop.area;
    momentX += *sign * loop.area * loop.centroidX;
    momentY += *sign * loop.area * loop.centroidY;
    loops.push_back(loop);
    signs.push_back(*sign);
  }
  // The net area is the divisor for the centroid, so holes that cancel or outweigh the outer loops
  // end here.
  if (loops.empty() || !std::isfinite(area) || !(area > 0.0)) return std::nullopt;
  PolygonAreaProperties composite;
  composite.valid = true;
  composite.area = area;
  composite.centroidX = momentX / area;
  composite.centroidY = momentY / area;
  if (!std::isfinite(composite.centroidX) || !std::isfinite(composite.centroidY)) {
    return std::nullopt;
  }
  // Parallel-axis rule: each loop's own moments plus its area times the squared offset, added or
  // subtracted by its sign. Take a 4 by 4 square centred on the origin, sign 1, with a 2 by 2 hole
  // centred at (1,0), sign -1. The net area is 12 and the centroid x is -4 / 12 = -1/3. The
  // offsets dx are 1/3 and 4/3, so iyy is (21.33 + 1.78) - (1.33 + 7.11), about 14.67.
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const PolygonAreaProperties& loop = loops[i];
    const double dx = loop.centroidX - composite.centroidX;
    const double dy = loop.centroidY - composite.centroidY;
    composite.ixxCentroid += signs[i] * (loop.ixxCentroid + loop.area * dy * dy);
    composite.iyyCentroid += signs[i] * (loop.iyyCentroid + loop.area * dx * dx);
    composite.ixyCentroid += signs[i] * (loop.ixyCentroid + loop.area * dx * dy);
  }
  return fromProperties(composite);
}

}  // namespace

// Starting from the last point brings the closing edge into the sum without a special case. The
// triangle (0,0), (4,0), (0,3) sums to 12 and gives 6; listed the other way round it sums to -12
// and still gives 6.
double polygonArea(std::span<const Vec2> points) {
  if (points.size() < 3) return 0.0;
  double sum = 0.0;
  Vec2 previous = points.back();
  for (const Vec2 current : points) {
    sum += previous.x * current.y - previous.y * current.x;
    previous = current;
  }
  return std::fabs(sum / 2.0);
}

std::optional<double> closedObjectArea(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  const std::uint8_t kind = store.entityKind(id);
  if (isPathKind(kind)) {
    const std::span<const Vec2> points = closedPathPoints(store, id, 3);
    if (points.empty()) return std::nullopt;
    return polygonArea(points);
  }
  if (kind != static_cast<std::uint8_t>(EntityKind::kSurface)) return std::nullopt;
  const std::uint32_t loopCount = store.surfaceLoopCount(id);
  if (loopCount == 0) return std::nullopt;
  double sum = 0.0;
  for (std::uint32_t i = 0; i < loopCount; ++i) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, i);
    const std::optional<double> sign = hatchLoopSign(store, id, i);
    // A loop passed over adds nothing. If this happens to every loop, the result is 0 rather than
    // empty.
    if (points.size() <= 2 || !sign) continue;
    sum += *sign * polygonArea(points);
  }
  return std::fabs(sum);
}

std::optional<SectionProperties> sectionProperties(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kSurface)) return surfaceSection(store, id);
  // The other kinds need no test of their own: closedPathPoints gives an empty span for anything
  // but a closed path.
  const std::span<const Vec2> points = closedPathPoints(store, id, 3);
  if (points.empty()) return std::nullopt;
  const PolygonAreaProperties properties = polygonAreaProperties(points);
  if (!properties.valid) return std::nullopt;
  return fromProperties(properties);
}

// An entity without a measurable length gives 0, so a caller cannot tell it from one whose length
// really is 0.
double Document::curveLength(std::uint64_t id) const {
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = store.findLine(id);
    // A ray runs without end; its second point is a direction, not an end.
    if (!line || line->isRay) return 0.0;
    return distance(line->a, line->b);
  }
  if (isPathKind(kind)) {
    const PathRecord* path = store.pathRecord(id);
    if (!path) return 0.0;
    // The path's length is that of the chain through its stored points, so its accuracy on arcs
    // and curves depends on how closely those points are spaced.
    return chainLength(store.pathPoints(id), path->closed != 0);
  }
  if (kind == static_cast<std::uint8_t>(EntityKind::kSurface)) {
    double total = 0.0;
    const std::uint32_t loopCount = store.surfaceLoopCount(id);
    // Holes add to the total as outer loops do, which makes this the full boundary length. A 4 by
    // 4 square with a 2 by 2 hole gives 16 + 8 = 24.
    for (std::uint32_t i = 0; i < loopCount; ++i)
      total += chainLength(store.surfaceLoopPoints(id, i), true);
    return total;
  }
  return 0.0;
}

std::optional<std::uint64_t> boundingBoxRectangle(Document& document,
                                                  std::span<const std::uint64_t> ids,
                                                  const EntityStyle& style) {
  bool found = false;
  Aabb2 box;
  for (const std::uint64_t id : ids) {
    const Aabb2 bounds = document.store.entityBounds(id);
    // An inverted box means the entity has no extent, so it is skipped. Comparisons with NaN are
    // false, so a box with NaN bounds gets past this line to the next test.
    if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) continue;
    // A NaN bound leaves the union invalid rather than being ignored.
    if (!bounds.isValid()) return std::nullopt;
    box.expand({bounds.minX, bounds.minY});
    box.expand({bounds.maxX, bounds.maxY});
    found = true;
  }
  // This covers an empty selection, one where every entity was skipped, and infinite bounds, which
  // would give corners that cannot be drawn.
  if (!found || !box.isValid() || !std::isfinite(box.minX) || !std::isfinite(box.minY) ||
      !std::isfinite(box.maxX) || !std::isfinite(box.maxY)) {
    return std::nullopt;
  }
  const Vec2 corners[] = {
      {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
  NewRecords added(document.store);
  std::uint64_t id = 0;
  added.addAll(
      [&](NewRecords& records) { id = records.path(corners, true, EntityKind::kPolyline, style); });
  return id;
}

}  // namespace kv
