/*
 * Flattens 3DM geometry into store entities by dropping z. addThreeDmGeometry picks the conversion
 * by the variant's type; brep edges and surface iso-curves all pass through addThreeDmCurve, while
 * mesh edges become plain lines. The single-entity functions return id 0 when nothing usable is
 * left, and the list functions leave such results out, so an empty list means the object gave
 * nothing. Styles and reference transforms are worked out separately, and the caller combines them
 * with the entities.
 */
#include "exchange/threedm/threedm_geometry.h"

#include <cmath>

#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "exchange/threedm/threedm_mesh_topology.h"
#include "exchange/threedm/threedm_nurbs.h"
#include "exchange/threedm/threedm_wires.h"
#include "render/geometry/within_distance.h"

namespace kv {
namespace {

constexpr double kTransformTolerance = 1e-12;
constexpr double kMeshEdgeMinXyLength = 1e-12;

Vec2 xy(Vec3 p) {
  return {p.x, p.y};
}

// Null when the geometry holds another type, so the result serves as both test and pointer.
template <typename T>
const T* as(const ThreeDmGeometry& g) {
  return std::get_if<T>(&g);
}

void appendIfMade(std::vector<std::uint64_t>& ids, std::uint64_t id) {
  if (id != 0) ids.push_back(id);
}

void addEdgeCurves(GeometryStore& store, const std::vector<ThreeDmCurve>& edges,
                   const EntityStyle& style, const ThreeDmOptions& options,
                   std::vector<std::uint64_t>& ids) {
  for (const ThreeDmCurve& edge : edges)
    appendIfMade(ids, addThreeDmCurve(store, edge, style, options));
}

// Gives one line per mesh edge that still has length in XY; an invalid topology gives none.
void addMeshEdges(GeometryStore& store, const ThreeDmMeshTopology& topology,
                  const EntityStyle& style, std::vector<std::uint64_t>& ids) {
  if (!topology.valid) return;
  // Each edge makes at most one line.
  const std::uint64_t edges = topology.edges.size();
  // The capacities are totals, not additions: with 1000 lines stored and 300 edges to come,
  // lineCapacity is 1300. Skipped edges only leave room unused.
  GeometryStore::ImportCounts room;
  room.entityCapacity = store.entityIndex.size() + edges;
  room.lineCapacity = store.lines.size() + edges;
  store.reserveForImport(room);
  ids.reserve(ids.size() + edges);
  for (const auto& edge : topology.edges) {
    const Vec3 a = topology.vertices[edge.from];
    const Vec3 b = topology.vertices[edge.to];
    // The finite tests come before any distance is taken, because comparisons with NaN are false
    // and would let a bad edge through.
    if (!isFinite(a) || !isFinite(b) || a == b) continue;
    Vec2 start = xy(a);
    Vec2 end = xy(b);
    // A vertical edge has no XY length and draws nothing.
    if (render::withinDistance(start, end, kMeshEdgeMinXyLength)) continue;
    ids.push_back(store.addLine(start, end, style));
  }
}

// Draws a surface as up to six curves: both ends and the middle of each parameter range. The
// import's proxyWireBound counts on that six when it reserves room, so the two must change
// together.
void addSurfaceIsoCurves(GeometryStore& store, const ThreeDmNurbsSurface& surface,
                         const EntityStyle& style, const ThreeDmOptions& options,
                         std::vector<std::uint64_t>& ids) {
  // Order 0 marks a surface without usable NURBS data, so there is nothing to evaluate.
  if (surface.orderU == 0) return;
  // Direction 1 first: constant v, curves along u; then constant u, curves along v.
  for (int direction : {1, 0}) {
    const double* domain = direction == 1 ? surface.domainV : surface.domainU;
    const double t0 = domain[0];
    const double t1 = domain[1];
    // An empty, reversed or non-finite range skips this direction only; the other one may still
    // give its three curves.
    if (!std::isfinite(t0) || !std::isfinite(t1) || !(t0 < t1)) continue;
    // A range of 0 to 10 gives curves at 0, 5 and 10.
    for (double c : {t0, 0.5 * (t0 + t1), t1}) {
      // The second argument is the parameter the curve runs along, the opposite of the one held at
      // c: with direction 1, v is held and 0 stands for u.
      const ThreeDmCurve iso = threeDmIsoCurve(surface, 1 - direction, c);
      appendIfMade(ids, addThreeDmCurve(store, iso, style, options));
    }
  }
}

}  // namespace

EntityStyle threeDmEntityStyle(const ThreeDmAttributes* attributes, const ThreeDmOptions& options,
                               const ThreeDmLayerMap& layers) {
  EntityStyle style;
  if (!attributes) return style;
  if (options.importObjectColors && attributes->colorSource == kThreeDmColorFromObject) {
    style.color = packRgb24(attributes->red, attributes->green, attributes->blue);
    // Without clearing this flag the entity would still count as coloured by its layer. The
    // complement is computed as int, hence the cast back to 16 bits.
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
  }
  const auto it = layers.find(attributes->layerIndex);
  style.layerId = it == layers.end() ? 0 : static_cast<std::int32_t>(it->second);
  return style;
}

bool isThreeDmProxyGeometry(const ThreeDmGeometry& g) {
  return as<ThreeDmBrep>(g) || as<ThreeDmMesh>(g) || as<ThreeDmNurbsSurface>(g) ||
         as<ThreeDmPointCloud>(g) || as<ThreeDmBrepForm>(g);
}

std::uint64_t addThreeDmCurve(GeometryStore& store, const ThreeDmCurve& curve,
                              const EntityStyle& style, const ThreeDmOptions& options) {
  // Polylines keep their own vertices and are not sampled.
  if (const auto* polyline = threeDmPolylinePoints(curve)) {
    std::vector<Vec2> points;
    points.reserve(polyline->size());
    // A non-finite point would poison the store's bounds; the rest of the polyline is kept.
    for (Vec3 p : *polyline) {
      if (isFinite(p)) points.push_back(xy(p));
    }
    // Counted after the non-finite points are gone: an open polyline of 3 points with one NaN has
    // 2 left and becomes a line, while a closed one with 2 left stays a path.
    if (points.size() < 2) return 0;
    if (points.size() == 2 && !curve.closed) return store.addLine(points[0], points[1], style);
    return store.addPath(points, curve.closed, EntityKind::kPolyline, style);
  }
  return addThreeDmCurveSamples(store, sampleThreeDmCurve(curve, options), curve.closed, style);
}

// Shared by addThreeDmCurve and the import's curve blocks, whose samples are taken ahead on other
// threads, so both ways give the same path. Two samples still make a curve path, not a line.
std::uint64_t addThreeDmCurveSamples(GeometryStore& store, const std::vector<Vec3>& samples,
                                     bool closed, const EntityStyle& style) {
  if (samples.size() < 2) return 0;
  std::vector<Vec2> points;
  points.reserve(samples.size());
  for (Vec3 p : samples)
    points.push_back(xy(p));
  return store.addPath(points, closed, EntityKind::kCurve, style);
}

// Cleans each loop by itself, so a loop that falls short is left out while the others still form
// the surface.
std::uint64_t addThreeDmHatch(GeometryStore& store, const ThreeDmHatch& hatch,
                              const EntityStyle& style) {
  std::vector<std::vector<Vec2>> loops;
  for (const auto& loop : hatch.loops) {
    if (loop.size() <= 2) continue;
    std::vector<Vec2> points;
    for (Vec3 p : loop) {
      if (isFinite(p)) points.push_back(xy(p));
    }
    // The store gets loops without a repeated closing point, so it is removed before the final
    // count. The loop A B C A becomes A B C and is kept; A B A becomes A B and is dropped.
    if (points.size() >= 2 &&
        render::withinDistance(points.front(), points.back(), kThreeDmHatchClosingTolerance)) {
      points.pop_back();
    }
    if (points.size() >= 3) loops.push_back(std::move(points));
  }
  if (loops.empty()) return 0;
  return store.addSurface(loops, style, SurfaceMaterial{});
}

// Instance references and empty geometry match no branch and give an empty list, which the import
// counts as unsupported. Non-finite points are skipped one by one, so a cloud can give fewer ids
// than it has points.
std::vector<std::uint64_t> addThreeDmGeometry(GeometryStore& store, const ThreeDmGeometry& g,
                                              const EntityStyle& style,
                                              const ThreeDmOptions& options) {
  std::vector<std::uint64_t> ids;
  if (const auto* curve = as<ThreeDmCurve>(g)) {
    appendIfMade(ids, addThreeDmCurve(store, *curve, style, options));
  } else if (const auto* hatch = as<ThreeDmHatch>(g)) {
    appendIfMade(ids, addThreeDmHatch(store, *hatch, style));
  } else if (const auto* point = as<ThreeDmPoint>(g)) {
    if (isFinite(point->location)) {
      Vec2 at = xy(point->location);
      ids.push_back(store.addPoint(at, style));
    }
  } else if (const auto* brep = as<ThreeDmBrep>(g)) {
    addEdgeCurves(store, brep->edges, style, options, ids);
  } else if (const auto* mesh = as<ThreeDmMesh>(g)) {
    addMeshEdges(store, buildThreeDmMeshTopology(*mesh), style, ids);
  } else if (const auto* surface = as<ThreeDmNurbsSurface>(g)) {
    addSurfaceIsoCurves(store, *surface, style, options, ids);
  } else if (const auto* cloud = as<ThreeDmPointCloud>(g)) {
    for (Vec3 p : cloud->points) {
      if (!isFinite(p)) continue;
      Vec2 at = xy(p);
      ids.push_back(store.addPoint(at, style));
    }
  } else if (const auto* form = as<ThreeDmBrepForm>(g)) {
    addEdgeCurves(store, form->edges, style, options, ids);
  }
  return ids;
}

// For callers that built the topology themselves, as the import does on a worker thread with a
// store of its own.
std::vector<std::uint64_t> addThreeDmMeshEdges(GeometryStore& store,
                                               const ThreeDmMeshTopology& topology,
                                               const EntityStyle& style) {
  std::vector<std::uint64_t> ids;
  addMeshEdges(store, topology, style, ids);
  return ids;
}

std::optional<AffineFunction2D> xformToAffine2d(const Matrix4& m, bool* planar, Matrix4* full) {
  if (!isFiniteMatrix4(m)) return std::nullopt;
  // Set before the affine test, so full is filled in even for a finite matrix that is then
  // refused; planar is left untouched in that case.
  if (full) *full = m;
  const auto at = [&](int row, int column) {
    return m[static_cast<std::size_t>(row * 4 + column)];
  };
  const auto small = [](double v) { return std::fabs(v) <= kTransformTolerance; };
  // The bottom row must be 0 0 0 1 within the tolerance. A matrix with 2 in the last place is
  // refused, not divided through.
  if (!small(at(3, 0)) || !small(at(3, 1)) || !small(at(3, 2)) || !small(at(3, 3) - 1.0)) {
    return std::nullopt;
  }
  // A z shift alone, such as 5 at row 2, column 3, makes planar false, yet the XY placement is
  // still returned.
  if (planar) {
    *planar = small(at(0, 2)) && small(at(1, 2)) && small(at(2, 0)) && small(at(2, 1)) &&
              small(at(2, 3)) && small(at(2, 2) - 1.0);
  }
  // The matrix is stored by rows with the translation in the last column. A quarter turn about z
  // gives m00 = 0, m10 = 1, m01 = -1 and m11 = 0, which takes (1, 0) to (0, 1).
  AffineFunction2D placement;
  placement.tx = at(0, 3);
  placement.ty = at(1, 3);
  placement.m00 = at(0, 0);
  placement.m10 = at(1, 0);
  placement.m01 = at(0, 1);
  placement.m11 = at(1, 1);
  return placement;
}

}  // namespace kv
