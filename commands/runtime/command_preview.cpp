// The rubber band the window draws while a drawing or editing command waits for its next
// point: where it starts and the polyline under the cursor.
#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "commands/runtime/command_name_lists.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/polar_ring_points.h"
#include "commands/runtime/three_point_arcs.h"
#include "core/command_geometry/command_shapes.h"
#include "core/command_geometry/grid_frame.h"
#include "core/curve/bulge_polyline.h"
#include "core/geometry/quantize.h"
#include "document/document.h"

namespace kv {
namespace {

using Points = std::vector<Vec2>;

// The closed axis-aligned box with corners a and b, starting and ending at a.
Points closedBox(Vec2 a, Vec2 b) {
  return {a, {b.x, a.y}, b, {a.x, b.y}, a};
}

// With no placed point there is no band at all, rather than a polyline of the cursor alone.
Points pointsThenCursor(const Points& points, Vec2 cursor) {
  if (points.empty()) return {};
  Points preview = points;
  preview.push_back(cursor);
  return preview;
}

Points polylinePreview(const CommandRuntime& runtime, Vec2 cursor) {
  // The vertex records and the points move together; out of step, there is nothing sound to draw.
  if (runtime.polylineVertices.size() != runtime.points.size()) return {};
  std::vector<PolylineVertex> vertices = runtime.polylineVertices;
  if (vertices.empty()) return {};
  if (runtime.arcMidPoint) {
    // A bulge belongs to the vertex where its segment starts, so the arc to the cursor is written
    // on the last placed vertex of the copy. When the three points give no bulge, that vertex
    // keeps the one it has.
    if (const std::optional<double> bulge =
            bulgeThroughThreePoints(vertices.back().point, *runtime.arcMidPoint, cursor)) {
      vertices.back().bulge = *bulge;
    }
  }
  vertices.push_back(PolylineVertex{cursor, 0.0, 0.0, 0.0});
  return expandBulgePolyline(vertices, false);
}

Points curvePreview(const CommandRuntime& runtime, Vec2 cursor,
                    const std::optional<GridSnapResult>& cursorSnap) {
  if (runtime.points.empty()) return {};
  const Document& drawing = *runtime.document;
  const bool polarGrid = drawing.drafting.gridSnap != 0 && drawing.drafting.polar != 0;
  // The polar joint is built from the two grid snaps, so both the last placed point and the cursor
  // must sit on polar nodes; otherwise the band is a plain segment to the cursor.
  if (!polarGrid || !isPolarNode(cursorSnap) || !isPolarNode(runtime.lastGridSnap)) {
    return pointsThenCursor(runtime.points, cursor);
  }
  Points preview = runtime.points;
  appendSnapJoint(preview, *runtime.lastGridSnap, *cursorSnap, drawing.gridOrigin,
                  drawing.gridAngle, drawing.drafting.polarIncrement);
  return preview;
}

// Step 1 shows the width along the grid frame's x axis; step 2 the whole rectangle.
Points rectanglePreview(const CommandRuntime& runtime, Vec2 cursor) {
  if (runtime.points.empty()) return {};
  const Document& drawing = *runtime.document;
  const Vec2 corner = runtime.points.front();
  const Vec2 u{std::cos(drawing.gridAngle), std::sin(drawing.gridAngle)};
  const Vec2 v{-u.y, u.x};
  // The cursor is projected onto the grid's x axis. With grid angle 0, corner (1,1) and cursor
  // (4,5), dot gives 3 and the band runs from (1,1) to (4,1).
  if (runtime.step == 1) return {corner, corner + u * dot(cursor - corner, u)};
  if (runtime.step < 2 || !runtime.stepLength || !runtime.lastPoint) return {};
  // The height is measured from the last point along the grid's y axis and is signed: a cursor
  // below that axis gives a negative height, so the rectangle can open to either side.
  const double height = dot(cursor - *runtime.lastPoint, v);
  const std::optional<Points> corners = rotatedRectangle(
      corner, *runtime.stepLength, height, GridFrame{drawing.gridOrigin, drawing.gridAngle}, 1e-12);
  if (!corners) return {};
  Points preview = *corners;
  // The first corner is repeated so that the open polyline draws as a closed outline.
  preview.push_back(preview.front());
  return preview;
}

Points xclipPreview(const CommandRuntime& runtime, Vec2 cursor) {
  if (runtime.points.empty()) return {};
  if (runtime.step == 4) return pointsThenCursor(runtime.points, cursor);
  // Steps 3 and 5 wait for the opposite corner of a rectangle; at the remaining steps no band is
  // drawn.
  if (runtime.step != 3 && runtime.step != 5) return {};
  const Vec2 first = runtime.points.front();
  // Sorting the coordinates makes the box start at its smallest x and y, whichever way the cursor
  // is dragged.
  return closedBox({std::min(first.x, cursor.x), std::min(first.y, cursor.y)},
                   {std::max(first.x, cursor.x), std::max(first.y, cursor.y)});
}

Points circlePreview(const CommandRuntime& runtime, Vec2 cursor) {
  if (runtime.points.empty()) return {};
  const Vec2 centre = runtime.points.front();
  std::optional<Points> polygon = circleToPolygon(centre, distance(centre, cursor));
  if (!polygon) return {};
  polygon->push_back(polygon->front());
  return *polygon;
}

Points arcPreview(const CommandRuntime& runtime, Vec2 cursor) {
  const Points& points = runtime.points;
  if (points.empty()) return {};
  // With one placed point there is no arc to fit yet, so a straight segment stands in for it.
  if (points.size() == 1) return {points.front(), cursor};
  // When no arc goes through the three points, the preview falls back to straight segments through
  // them.
  if (std::optional<Points> arc = arcThroughThreePoints(points[0], points[1], cursor)) {
    return *arc;
  }
  return pointsThenCursor(points, cursor);
}

// These tables are separate because the start of the band and its shape are chosen independently:
// MIRROR and AREA draw their points and the cursor but have no base point, while LINE has a base
// point and a shape of its own.
constexpr std::string_view kBandFromLastPoint[] = {"LINE",      "POLYLINE", "CURVE", "REVCLOUD",
                                                   "RECTANGLE", "CIRCLE",   "ARC"};
constexpr std::string_view kBandFromFirstPoint[] = {"MOVE",  "COPY",  "STRETCH",       "ROTATE",
                                                    "SCALE", "PLANE", "CLIPPINGPLANE", "XCLIP"};
constexpr std::string_view kPointsThenCursor[] = {
    "MOVE", "COPY", "STRETCH", "ROTATE", "SCALE", "MIRROR", "PLANE", "CLIPPINGPLANE", "AREA"};

}  // namespace

// The result is empty before the first point is placed, and for commands in neither table even
// after it.
std::optional<Vec2> CommandRuntime::previewBasePoint() const {
  if (commandActive == 0 || points.empty()) return std::nullopt;
  if (isOneOf(activeName, kBandFromLastPoint)) return points.back();
  if (isOneOf(activeName, kBandFromFirstPoint)) return points.front();
  return std::nullopt;
}

// The cursor is an in-out parameter: past the STRETCH selection cases it is rounded to the 1e-6
// step, so the caller sees the same point the band ends at. An early return leaves it as it came
// in.
std::vector<Vec2> CommandRuntime::previewGeometry(
    Vec2& cursor, const std::optional<GridSnapResult>& cursorSnap) const {
  if (commandActive == 0 || !std::isfinite(cursor.x) || !std::isfinite(cursor.y)) return {};
  const std::string& name = activeName;
  // STRETCH's crossing polygon and window follow the raw cursor.
  if (name == "STRETCH" && step == -3) return pointsThenCursor(polygonPoints, cursor);
  if (name == "STRETCH" && step == -2 && crossingCorner) return closedBox(*crossingCorner, cursor);

  // Both coordinates are tested before the cursor is written, so a coordinate that cannot be
  // rounded gives no band and leaves the cursor unchanged.
  if (!quantizeRoundHalfEven(cursor.x, 1e-6) || !quantizeRoundHalfEven(cursor.y, 1e-6)) return {};
  cursor = quantizePoint(cursor);
  const Vec2 c = cursor;

  if (name == "LINE") return points.empty() ? Points{} : Points{points.back(), c};
  if (name == "POLYLINE") return polylinePreview(*this, c);
  if (name == "CURVE") return curvePreview(*this, c, cursorSnap);
  if (name == "RECTANGLE") return rectanglePreview(*this, c);
  if (name == "XCLIP") return xclipPreview(*this, c);
  if (name == "REVCLOUD") return points.empty() ? Points{} : closedBox(points.front(), c);
  if (name == "CIRCLE") return circlePreview(*this, c);
  if (name == "ARC") return arcPreview(*this, c);
  // This test comes after the named cases, and a command in none of them gets an empty band.
  if (isOneOf(name, kPointsThenCursor)) return pointsThenCursor(points, c);
  return {};
}

}  // namespace kv
