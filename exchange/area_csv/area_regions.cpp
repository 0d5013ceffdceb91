/*
 * Collects regions from two sources into one report. Closed paths and surfaces become regions
 * directly; lines and open paths are cut into segments, grouped by layer, and joined into loops
 * once the entity pass is over. For the joining, segment ends are snapped to shared vertex
 * numbers, the resulting edges go to the loop extraction, and each loop found is tested before it
 * counts as a region. Total area and edge counts build up in the report along the way, and the
 * regions are sorted last.
 */
#include "exchange/area_csv/area_regions.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "commands/editing/measurement.h"
#include "core/polygon/closed_loops.h"
#include "core/polygon/polygon_self_intersects.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

constexpr double kDefaultStitchTolerance = 0.0001;
// Keeps the cast to a 64-bit integer defined and leaves room for the neighbour steps of one cell
// either way.
constexpr double kMaxSnapCell = 2305843009213693952.0;  // 2^61
constexpr std::uint64_t kMaxSnapVertices = 4294967295ull;

struct StitchSegment {
  Vec2 start;
  Vec2 end;
  std::uint64_t entityId = 0;
};

// A closed path's points without a closing point equal to the first.
std::vector<Vec2> openRing(std::span<const Vec2> points) {
  std::vector<Vec2> ring(points.begin(), points.end());
  // The size test keeps a lone point, which would otherwise equal itself and be dropped.
  if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  return ring;
}

std::int32_t entityLayer(const Document& document, std::uint64_t id) {
  const EntityStyle* style = document.store.entityStyle(id);
  // An entity without a style counts as being on layer 0.
  return style ? style->layerId : 0;
}

std::vector<std::uint64_t> regionCandidates(Document& document, const AreaCsvOptions& options) {
  // The selection matters only when the layer filter is off; an empty selection falls through to
  // all entities.
  if (!options.filterByLayer && options.useSelection && !document.selectedEntities.empty())
    return document.selectedEntities;
  const std::span<const std::uint64_t> ids = document.store.entityIds();
  return {ids.begin(), ids.end()};
}

// A closed polyline, curve or surface with a simple ring and a positive finite area.
std::optional<AreaRegion> closedEntityRegion(const Document& document, std::uint64_t id,
                                             EntityKind kind) {
  if (kind != EntityKind::kSurface) {
    const PathRecord* path = document.store.pathRecord(id);
    if (!path || path->closed == 0) return std::nullopt;
    const std::vector<Vec2> ring = openRing(document.store.pathPoints(id));
    if (polygonSelfIntersects(ring.size(), ring)) return std::nullopt;
  }
  const std::optional<double> area = closedObjectArea(document, id);
  // Written as a negated comparison, so zero and negative areas are both turned away; NaN and
  // infinity fail the finite test before it.
  if (!area || !std::isfinite(*area) || !(*area > 0.0)) return std::nullopt;
  AreaRegion region;
  region.entityId = id;
  region.layerId = static_cast<std::uint32_t>(entityLayer(document, id));
  region.typeCode = static_cast<std::uint8_t>(kind);
  region.area = *area;
  region.sourceIds = {id};
  return region;
}

// The segments of a line or of an open polyline or curve; nothing for anything else.
void appendLinework(const Document& document, std::uint64_t id, EntityKind kind,
                    std::vector<StitchSegment>& segments) {
  if (kind == EntityKind::kLine) {
    const std::optional<LineRecord> line = document.store.findLine(id);
    // A ray is left out, so only lines with two real ends supply segments.
    if (line && !line->isRay) segments.push_back({line->a, line->b, id});
    return;
  }
  if (kind != EntityKind::kPolyline && kind != EntityKind::kCurve) return;
  const PathRecord* path = document.store.pathRecord(id);
  if (!path || path->closed != 0) return;
  const std::span<const Vec2> points = document.store.pathPoints(id);
  // Four points give three segments; a path with no points or just one gives none.
  for (std::size_t i = 1; i < points.size(); ++i)
    segments.push_back({points[i - 1], points[i], id});
}

void stitchLayer(const Document& document, const std::vector<StitchSegment>& segments,
                 double tolerance, AreaReport& report) {
  report.segmentsAnalysed += segments.size();
  // The snap table lives for one layer only, so ends on different layers never share a vertex.
  GridVertexSnap snap(tolerance);
  std::vector<LoopEdge> edges;
  std::vector<std::uint32_t> edgeSegment;
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    const std::optional<std::uint32_t> a = snap.findOrAdd(segments[i].start);
    const std::optional<std::uint32_t> b = snap.findOrAdd(segments[i].end);
    // Both ends on one vertex means the segment is too short to be an edge at this tolerance. It
    // is counted as unmatched, and from here on edge numbers can differ from segment numbers.
    if (!a || !b || *a == *b) {
      ++report.unmatchedEdges;
      continue;
    }
    edges.push_back({*a, *b});
    edgeSegment.push_back(i);
  }
  if (edges.empty()) return;
  OwnedClosedLoops loops;
  const std::vector<Vec2>& vertices = snap.vertices();
  // When extraction fails, the layer yields no stitched regions and its remaining edges all count
  // as unmatched; other layers are still processed.
  if (extractClosedLoops(vertices.data(), vertices.size(), edges.data(), edges.size(),
                         &loops.set) != 0) {
    report.unmatchedEdges += edges.size();
    return;
  }
  // The source segments as edge records for the simple-ring test.
  std::vector<double> edgeTable;
  edgeTable.reserve(4 * edges.size());
  // Rows follow the order of the kept edges, not of all segments, because the loops refer to edges
  // by number. The coordinates are the drawn ends, not the snapped vertices.
  for (const std::uint32_t s : edgeSegment) {
    edgeTable.insert(edgeTable.end(), {segments[s].start.x, segments[s].start.y, segments[s].end.x,
                                       segments[s].end.y});
  }
  const std::span<const std::uint32_t> loopEdges(loops.set.loopEdges, loops.set.edgesInLoops);
  for (std::uint64_t l = 0; l < loops.set.loopCount; ++l) {
    const ClosedLoop& loop = loops.set.loops[l];
    const EdgeLoopView view{edgeTable, 4, loopEdges, static_cast<std::size_t>(loop.firstEdge)};
    if (edgeLoopSelfIntersects(loop.edgeCount, view) || !std::isfinite(loop.area) ||
        !(loop.area > 0.0)) {
      report.unmatchedEdges += loop.edgeCount;
      continue;
    }
    AreaRegion region;
    region.typeCode = kAreaRegionStitchedLoop;
    region.area = loop.area;
    // Two lookups lead from a loop back to its entities: if segment 1 of 0, 1, 2 was dropped,
    // edgeSegment is {0, 2} and edge 1 means segment 2.
    for (std::uint64_t e = 0; e < loop.edgeCount; ++e)
      region.sourceIds.push_back(segments[edgeSegment[loopEdges[loop.firstEdge + e]]].entityId);
    // Sorting comes first because std::unique removes only neighbouring repeats: {7, 3, 7} becomes
    // {3, 7}, and 3 becomes the region's entity id.
    std::sort(region.sourceIds.begin(), region.sourceIds.end());
    region.sourceIds.erase(std::unique(region.sourceIds.begin(), region.sourceIds.end()),
                           region.sourceIds.end());
    region.entityId = region.sourceIds.front();
    region.layerId = static_cast<std::uint32_t>(entityLayer(document, region.entityId));
    report.totalArea += region.area;
    report.regions.push_back(std::move(region));
  }
  report.unmatchedEdges += loops.set.edgesOutsideLoops;
}

}  // namespace

std::string_view areaRegionTypeName(std::uint8_t typeCode) {
  switch (static_cast<EntityKind>(typeCode)) {
    case EntityKind::kSurface:
      return "SURFACE";
    case EntityKind::kPolyline:
      return "POLYLINE";
    case EntityKind::kCurve:
      return "CURVE";
    // kAreaRegionStitchedLoop lands here, as does every code without a case above.
    default:
      return "STITCHED_LOOP";
  }
}

std::optional<std::uint32_t> GridVertexSnap::findOrAdd(Vec2 point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  // std::round takes halves away from zero.
  const double cellX = std::round(point.x / tolerance_);
  const double cellY = std::round(point.y / tolerance_);
  if (!std::isfinite(cellX) || !std::isfinite(cellY) || std::fabs(cellX) > kMaxSnapCell ||
      std::fabs(cellY) > kMaxSnapCell || vertices_.size() >= kMaxSnapVertices) {
    return std::nullopt;
  }
  const auto x = static_cast<std::int64_t>(cellX);
  const auto y = static_cast<std::int64_t>(cellY);
  // Two points within the tolerance can round to neighbouring cells. With a tolerance of 0.0001, x
  // values 0.00014 and 0.00016 fall in cells 1 and 2 though they are only 0.00002 apart, so
  // looking in the point's own cell alone would miss the match.
  for (std::int64_t dx = -1; dx <= 1; ++dx) {
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      const auto cell = cells_.find({x + dx, y + dy});
      if (cell == cells_.end()) continue;
      for (const std::uint32_t index : cell->second) {
        const Vec2 v = vertices_[index];
        const double ex = std::fabs(v.x - point.x);
        const double ey = std::fabs(v.y - point.y);
        // The distance decides, not the axis offsets alone: offsets of 0.00008 on both axes pass
        // the first two tests at 0.0001 but are about 0.000113 apart.
        if (ex <= tolerance_ && ey <= tolerance_ && std::hypot(ex, ey) <= tolerance_) return index;
      }
    }
  }
  const auto index = static_cast<std::uint32_t>(vertices_.size());
  // A vertex keeps the coordinates of the point that created it; later matches do not move it, so
  // the outcome depends on the order in which points arrive.
  vertices_.push_back(point);
  cells_[{x, y}].push_back(index);
  return index;
}

AreaReport collectClosedRegions(Document& document, const AreaCsvOptions& options) {
  AreaReport report;
  // Ordered by layer number, so the layers are stitched in the same order on each run.
  std::map<std::int32_t, std::vector<StitchSegment>> lineworkByLayer;
  for (const std::uint64_t id : regionCandidates(document, options)) {
    if (!document.store.containsEntity(id) || !document.isEntitySelectable(id)) continue;
    const std::int32_t layer = entityLayer(document, id);
    if (options.filterByLayer && layer != static_cast<std::int32_t>(options.layerId)) continue;
    const auto kind = static_cast<EntityKind>(document.store.entityKind(id));
    if (kind == EntityKind::kPolyline || kind == EntityKind::kCurve ||
        kind == EntityKind::kSurface) {
      if (std::optional<AreaRegion> region = closedEntityRegion(document, id, kind)) {
        report.totalArea += region->area;
        report.regions.push_back(std::move(*region));
        continue;
      }
    }
    // Reached by lines, by open paths and by closed ones that were turned down; appendLinework
    // adds nothing for closed paths. The lookup creates the layer's entry even then, which is why
    // empty lists are skipped below.
    if (options.stitchLinework) appendLinework(document, id, kind, lineworkByLayer[layer]);
  }
  // findOrAdd divides by the tolerance, so zero, negative and non-finite settings are replaced by
  // the default.
  const double tolerance = std::isfinite(options.stitchTolerance) && options.stitchTolerance > 0.0
                               ? options.stitchTolerance
                               : kDefaultStitchTolerance;
  for (const auto& [layer, segments] : lineworkByLayer) {
    if (!segments.empty()) stitchLayer(document, segments, tolerance, report);
  }
  std::sort(report.regions.begin(), report.regions.end(),
            [](const AreaRegion& a, const AreaRegion& b) {
              return a.entityId != b.entityId ? a.entityId < b.entityId : a.typeCode < b.typeCode;
            });
  return report;
}

}  // namespace kv
