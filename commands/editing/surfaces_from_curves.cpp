// Surfaces made from closed paths or edge chains, and boundaries made from surfaces.
#include "commands/editing/surfaces_from_curves.h"

#include <algorithm>

#include "commands/editing/curve_sampling.h"
#include "commands/editing/new_records.h"
#include "commands/editing/rectangular_array.h"
#include "document/document.h"
#include "render/geometry/within_distance.h"

namespace kv {

namespace {

// A selection outside these limits is refused before any edge is sampled.
constexpr std::size_t kMinEdges = 2;
constexpr std::size_t kMaxEdges = 8;

// The callback hands the new id out through the captured variable. The result always holds a
// value; a failing adder leaves by exception instead.
std::optional<std::uint64_t> addSurface(Document& document,
                                        const std::vector<std::vector<Vec2>>& loops,
                                        const EntityStyle& style) {
  NewRecords added(document.store);
  std::uint64_t id = 0;
  added.addAll([&](NewRecords& records) { id = records.surface(loops, style); });
  return id;
}

}  // namespace

std::optional<std::uint64_t> makePlanarSurface(Document& document,
                                               std::span<const std::uint64_t> ids) {
  const GeometryStore& store = document.store;
  std::vector<std::vector<Vec2>> loops;
  EntityStyle style;
  for (const std::uint64_t id : ids) {
    const std::uint8_t kind = store.entityKind(id);
    if (kind != static_cast<std::uint8_t>(EntityKind::kPolyline) &&
        kind != static_cast<std::uint8_t>(EntityKind::kCurve)) {
      continue;
    }
    const PathRecord* path = store.pathRecord(id);
    if (!path || !path->closed) continue;
    std::vector<Vec2> points = store.copyPathPoints(id);
    if (points.size() < 3) continue;
    // Must run before the push below: the list is empty only for the first entity that qualifies,
    // and that one sets the style.
    if (loops.empty()) style = path->style;
    loops.push_back(std::move(points));
  }
  if (loops.empty()) return std::nullopt;
  return addSurface(document, loops, style);
}

// Grows one loop greedily from the first edge, without going back on a choice. Edges (0,0)-(4,0),
// (0,3)-(4,0) and (0,3)-(0,0) give (0,0), (4,0), then the second edge reversed to add (0,3), then
// (0,0), which closes the loop.
std::optional<std::uint64_t> makeEdgeSurface(Document& document, std::span<const std::uint64_t> ids,
                                             double tolerance) {
  if (ids.size() < kMinEdges || ids.size() > kMaxEdges) return std::nullopt;
  std::vector<std::vector<Vec2>> edges;
  for (const std::uint64_t id : ids) {
    std::vector<Vec2> chain = curvePoints(document, id);
    if (chain.size() < 2) return std::nullopt;
    edges.push_back(std::move(chain));
  }
  // The first edge is never reversed, so its direction sets the direction of the whole loop.
  std::vector<Vec2> loop = edges.front();
  std::vector<bool> used(edges.size(), false);
  used[0] = true;
  for (std::size_t step = 1; step < edges.size(); ++step) {
    const Vec2 end = loop.back();
    bool attached = false;
    for (std::size_t i = 0; i < edges.size() && !attached; ++i) {
      if (used[i]) continue;
      std::vector<Vec2> edge = edges[i];
      // The front is tested first, so an edge with both ends within the tolerance goes in as it
      // was drawn.
      if (!render::withinDistance(edge.front(), end, tolerance)) {
        if (!render::withinDistance(edge.back(), end, tolerance)) continue;
        std::reverse(edge.begin(), edge.end());
      }
      // The edge's first point is left out because the loop already ends there; within the
      // tolerance, the loop's own point stands for the joint.
      loop.insert(loop.end(), edge.begin() + 1, edge.end());
      used[i] = true;
      attached = true;
    }
    // Every edge has to be used, so one that cannot be attached fails the whole call.
    if (!attached) return std::nullopt;
  }
  if (loop.size() < 3 || pointsFartherThan(loop.front(), loop.back(), tolerance)) {
    return std::nullopt;
  }
  // The last point meets the first within the tolerance, so it is dropped to keep the corner from
  // appearing twice.
  loop.pop_back();
  return addSurface(document, {loop}, document.store.entityStyleOrDefault(ids.front()));
}

std::vector<std::uint64_t> generateHatchBoundary(Document& document, std::uint64_t surfaceId) {
  if (document.store.entityKind(surfaceId) != static_cast<std::uint8_t>(EntityKind::kSurface)) {
    return {};
  }
  // Loops and style are held by value, so adding polylines to the store below cannot disturb the
  // iteration.
  const std::vector<std::vector<Vec2>> loops = document.store.surfaceLoops(surfaceId);
  const EntityStyle style = document.store.entityStyleOrDefault(surfaceId);
  NewRecords added(document.store);
  // An upper bound, since loops of fewer than three points are skipped.
  added.reserve(loops.size());
  added.addAll([&](NewRecords& records) {
    for (const std::vector<Vec2>& loop : loops) {
      if (loop.size() >= 3) records.path(loop, true, EntityKind::kPolyline, style);
    }
  });
  return added.ids();
}

}  // namespace kv
