/*
 * Turns the selected flat entities into view-space edges and occluder triangles, then hands both
 * lists to computeMake2D. Each id is read into a plain contour, loses a repeated closing point,
 * and is extruded to its solar height. All prisms share the same two lists, so one object can hide
 * another. A refusal anywhere in that collection is thrown as a Make2DSelectionRefusal and becomes
 * the error text. Collection only reads the document, so a refusal comes before anything is
 * changed.
 */
#include "exchange/make2d/make2d_selection.h"

#include <cmath>
#include <span>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "exchange/make2d/contour_triangulation.h"

namespace kv {
namespace {

// Compared with squared distances to spare the root: points closer than 1e-9 count as repeated.
constexpr double kContourRepeatSquared = 1e-18;
// A squared screen length too: an edge has to be longer than 1e-8 on screen to be kept.
constexpr double kMake2DMinProjectedSquared = 1e-16;

// Thrown inside the collection of one selection; its text is the whole reply.
struct Make2DSelectionRefusal {
  // Not owned. The throws here pass string literals, so the text outlives the stack unwinding.
  const char* message;
};

struct Make2DContour {
  std::vector<Vec2> points;
  bool closed = false;
};

// Reads one entity as a list of points, throwing on the first thing it cannot extrude. The entity
// must exist before its kind is asked for, and the height test here is what lets the caller use
// at() without a missing key.
Make2DContour selectedContour(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  if (!store.containsEntity(id))
    throw Make2DSelectionRefusal{"MAKE2D: selection includes missing entity."};
  const auto height = document.solarHeights.find(id);
  if (height == document.solarHeights.end() || !std::isfinite(height->second) ||
      !(height->second > 0.0)) {
    throw Make2DSelectionRefusal{"MAKE2D: every selected object must have positive SOLARHEIGHT."};
  }
  Make2DContour contour;
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(id);
      if (!line) throw Make2DSelectionRefusal{"MAKE2D: LINE geometry is missing."};
      contour.points = {line->a, line->b};
      return contour;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(id);
      if (!path) throw Make2DSelectionRefusal{"MAKE2D: path geometry is missing."};
      contour.closed = path->closed != 0;
      const std::span<const Vec2> points = store.pathPoints(id);
      // Copied rather than viewed, because the caller may drop the last point and must not touch
      // the store.
      contour.points.assign(points.begin(), points.end());
      return contour;
    }
    case EntityKind::kSurface: {
      // Caps are triangulated from a single outline, so a surface with holes, or with no loop at
      // all, is refused.
      if (store.surfaceLoopCount(id) != 1) {
        throw Make2DSelectionRefusal{
            "MAKE2D: Surface holes/multiple loops require a trimmed-face adapter."};
      }
      const std::span<const Vec2> points = store.surfaceLoopPoints(id, 0);
      contour.points.assign(points.begin(), points.end());
      contour.closed = true;
      return contour;
    }
    default:
      throw Make2DSelectionRefusal{
          "MAKE2D: selected type is not a projectable Line/Path/Surface extrusion."};
  }
}

double squaredDistance(Vec2 a, Vec2 b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Leaves depth out on purpose: an edge along the line of sight is a mere point on screen. In the
// top view the edge from (3,4,0) to (3,4,5) has screen length 0 and is dropped.
bool projectedLongEnough(Vec3 a, Vec3 b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) > kMake2DMinProjectedSquared;
}

// The prism of one contour in view space: cap triangles, bottom and top edges with their wall
// triangles, then the vertical edges.
void extrudeContour(const Make2DContour& contour, double height, std::uint32_t view,
                    std::vector<Make2DEdge>& edges, std::vector<Make2DOccluder>& occluders) {
  const std::size_t n = contour.points.size();
  std::vector<ContourTriangle> caps;
  // An open contour leaves caps empty, so it becomes a set of walls without bottom or top.
  if (contour.closed && !triangulateContour(contour.points, caps)) {
    throw Make2DSelectionRefusal{
        "MAKE2D: invalid, self-intersecting or degenerate closed contour."};
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = contour.points[i];
    // Finiteness is tested by itself because a distance involving NaN compares false and would
    // pass the repeat test.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) ||
        (i > 0 && squaredDistance(p, contour.points[i - 1]) < kContourRepeatSquared)) {
      throw Make2DSelectionRefusal{"MAKE2D: nonfinite or degenerate contour segment."};
    }
  }
  std::vector<Vec3> bottom(n);
  std::vector<Vec3> top(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = contour.points[i];
    // For the point (3,4) with height 5, the front view gives bottom (3,0,-4) and top (3,5,-4):
    // same depth, 5 apart on screen.
    bottom[i] = make2dViewTransform({p.x, p.y, 0.0}, view);
    top[i] = make2dViewTransform({p.x, p.y, height}, view);
  }
  for (const ContourTriangle& t : caps) {
    // The triangle indices refer to contour points, so they fit both rings, which keep the
    // contour's order.
    appendOccluder(occluders, bottom[t[0]], bottom[t[1]], bottom[t[2]]);
    appendOccluder(occluders, top[t[0]], top[t[1]], top[t[2]]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // A closed contour of 4 points has 4 walls, the last from point 3 back to 0; an open one of 4
    // points stops after 3.
    if (!contour.closed && i + 1 == n) break;
    const std::size_t next = (i + 1) % n;
    if (projectedLongEnough(bottom[i], bottom[next])) edges.push_back({bottom[i], bottom[next]});
    if (projectedLongEnough(top[i], top[next])) edges.push_back({top[i], top[next]});
    // The wall is split along the diagonal from bottom[i] to top[next]. That diagonal is never
    // added as an edge, so it is not drawn.
    appendOccluder(occluders, bottom[i], bottom[next], top[next]);
    appendOccluder(occluders, bottom[i], top[next], top[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // In the top and bottom views these edges run along the line of sight, so none is added.
    if (projectedLongEnough(bottom[i], top[i])) edges.push_back({bottom[i], top[i]});
  }
}

}  // namespace

bool make2dFromSelection(Document& document, const std::vector<std::uint64_t>& selection,
                         const Make2DOptions& options, Make2DReport* report, std::string* error) {
  std::vector<Make2DEdge> edges;
  std::vector<Make2DOccluder> occluders;
  Make2DReport working;
  // Other exceptions, such as a failed allocation, are not caught here and reach the caller.
  try {
    if (selection.empty()) {
      throw Make2DSelectionRefusal{
          "MAKE2D: select SOLARHEIGHT-extruded Line/Polyline/Curve/Surface objects first."};
    }
    if (!document.selectedInstances.empty() || !document.selectedSemantic.empty()) {
      throw Make2DSelectionRefusal{
          "MAKE2D: BLOCK/semantic selections require a true 3D BRep adapter (not available)."};
    }
    for (const std::uint64_t id : selection) {
      Make2DContour contour = selectedContour(document, id);
      const std::size_t n = contour.points.size();
      // A closed path may store its first point again at the end: a square held as 5 points
      // becomes 4. Asking for at least 4 keeps three corners after the drop.
      if (contour.closed && n >= 4 &&
          squaredDistance(contour.points.back(), contour.points.front()) < kContourRepeatSquared) {
        contour.points.pop_back();
      }
      if (contour.points.size() < (contour.closed ? 3u : 2u)) {
        throw Make2DSelectionRefusal{"MAKE2D: not enough contour vertices."};
      }
      extrudeContour(contour, document.solarHeights.at(id), options.view, edges, occluders);
      ++working.sourceObjects;
    }
  } catch (const Make2DSelectionRefusal& refusal) {
    // The report is left untouched on this path.
    if (error) *error = refusal.message;
    return false;
  }
  return computeMake2D(document, edges, occluders, options, working, report, error);
}

}  // namespace kv
