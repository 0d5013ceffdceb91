// The drawing commands that place new geometry point by point: LINE, POLYLINE, CURVE,
// REVCLOUD, RECTANGLE, CIRCLE and ARC.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/polar_ring_points.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "commands/runtime/three_point_arcs.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/command_geometry/command_shapes.h"
#include "core/command_geometry/grid_frame.h"
#include "core/command_geometry/revision_cloud.h"
#include "core/curve/bulge_polyline.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"

namespace kv {
namespace {

// Builds geometry from one token at a time, keeping the draft in the CommandRuntime between calls:
// points, lastPoint, grid snaps and step. A handler answers with stepReply while it needs more
// input, then adds an entity to drawing.store, selects it and calls finishCommand. LINE stores an
// entity per segment as it goes, while the other commands store a single one at the end. LINE and
// POLYLINE also map their coordinates into the block being edited; the others store theirs through
// addSelectedPath.
constexpr double kSamePointDistance = 1e-9;
// Added to the style of lines and polylines that are stored while a block instance is being
// edited.
constexpr std::uint16_t kComponentFlag = kStyleNotShownAlone;
// A cloud outline beyond this many points is refused before any is made.
constexpr double kMaxCloudPoints = 1000000.0;

using Reply = CommandReply;

Reply fail(const char* message) {
  return Reply::failure(message);
}

// CURVE joins two points along the polar grid only while both settings are on; otherwise the new
// point is simply appended.
bool polarGridActive(const Document& drawing) {
  return drawing.drafting.gridSnap != 0 && drawing.drafting.polar != 0;
}

// Adds a path in the current layer's style and makes it the selection.
std::uint64_t addSelectedPath(Document& drawing, const std::vector<Vec2>& points, bool closed,
                              EntityKind kind) {
  const std::uint64_t id =
      drawing.store.addPath(points, closed, kind, drawing.defaultEntityStyle());
  drawing.setEntitySelection({id});
  return id;
}

// ---- LINE ----

Reply lineToken(CommandRuntime& r, const std::string& token) {
  // Each segment was stored when its end point arrived, so an empty token has nothing left to add.
  if (token.empty()) return r.finishCommand("LINE finished", true);
  const std::string word = asciiUpperCopy(token);
  if (word == "U" || word == "UNDO") return r.undoStep(false);
  Document& drawing = *r.document;
  const bool closing = word == "C" || word == "CLOSE";
  Vec2 point;
  std::optional<GridSnapResult> snap;
  if (closing) {
    // Three points mean two stored segments; closing adds the third, back to the first point.
    if (r.points.size() < 3) return fail("LINE Close requires two existing segments.");
    point = r.points.front();
    if (!r.vertexGridSnaps.empty()) snap = r.vertexGridSnaps.front();
  } else {
    const std::optional<Vec2> typed = r.readPoint(token);
    if (!typed) {
      return fail(
          "Invalid point or option. Use x,y, @x,y, @distance<angle, direct distance, Undo or "
          "Close.");
    }
    point = *typed;
    snap = r.currentGridSnap;
  }
  // The first point only starts the chain. From here on vertexGridSnaps gets one entry for each
  // entry in points, empty when there was no snap, so the two lists must be changed together.
  if (r.points.empty()) {
    r.points.push_back(point);
    r.vertexGridSnaps.push_back(snap);
    r.lastPoint = point;
    return r.stepReply(true);
  }
  Vec2 start = r.points.back();
  Vec2 end = point;
  // Measured in drawing coordinates, before any block mapping. It also refuses Close when the last
  // point already lies on the first.
  if (distance(start, end) <= kSamePointDistance) return fail("LINE requires two distinct points.");
  EntityStyle style = drawing.defaultEntityStyle();
  // Only the local start and end are mapped into the block. The draft and lastLinePoint stay in
  // drawing coordinates; storing mapped points there would make the next segment go through the
  // inverse twice.
  if (drawing.activeBlockEditInstance() != 0) {
    const std::optional<AffineFunction2D> inverse = blockEditInverse(drawing);
    if (!inverse) return fail("BLOCKEDIT: invalid instance transform.");
    start = inverse->apply(start);
    end = inverse->apply(end);
    style.flags |= kComponentFlag;
  }
  const std::uint64_t id = drawing.store.addLine(start, end, style);
  // The draft is extended only after this succeeds, so a failure leaves the chain at its previous
  // vertex and the same segment can be entered again.
  if (!attachOrErase(drawing, id))
    return fail("BLOCKEDIT: failed to attach LINE to block definition.");
  r.segmentIds.push_back(id);
  r.points.push_back(point);
  r.vertexGridSnaps.push_back(snap);
  r.lastGridSnap = snap;
  drawing.setEntitySelection({id});
  drawing.lastLinePoint = point;
  r.lastPoint = point;
  if (closing) return r.finishCommand("LINE closed " + idText(id), true);
  Reply reply = r.stepReply(true);
  reply.message = "LINE created " + idText(id) + "; " + reply.message;
  return reply;
}

// ---- POLYLINE ----

// Maps the draft into the edited definition; a message when it cannot be done.
std::optional<std::string> mapIntoBlockEdit(const Document& drawing,
                                            std::vector<PolylineVertex>& vertices) {
  const std::optional<AffineFunction2D> inverse = blockEditInverse(drawing);
  if (!inverse) return "BLOCKEDIT: invalid instance transform.";
  // The whole-vertex transform is tried first. The fallback below maps the points itself, so it
  // relies on a failed call leaving the vertices unchanged.
  if (transformPolylineVertices(vertices, placementMatrix(*inverse))) return std::nullopt;
  for (const PolylineVertex& vertex : vertices) {
    // Unequal scaling turns a circular arc into an elliptical one, which a bulge cannot hold, and
    // a single width cannot follow it either. Straight segments without width need only their
    // points mapped, so they pass under such a scale.
    if (std::fabs(vertex.bulge) > 1e-12 || vertex.startWidth > 0.0 || vertex.endWidth > 0.0) {
      return "BLOCKEDIT: Arc/Width requires a uniform-scale instance; draft kept active.";
    }
  }
  for (PolylineVertex& vertex : vertices)
    vertex.point = inverse->apply(vertex.point);
  return std::nullopt;
}

Reply finishPolyline(CommandRuntime& r, bool close) {
  // An arc whose middle point is known but whose end is not cannot be stored, and finishing now
  // would silently drop it.
  if (r.arcMidPoint) return fail("Arc requires an endpoint, or Undo/Line/Esc.");
  if (r.points.size() < 2 || (close && r.points.size() < 3)) {
    return fail("Polyline requires two vertices; Close requires three.");
  }
  // Closing and block mapping alter this copy, so a refusal further down leaves the draft ready to
  // continue.
  std::vector<PolylineVertex> vertices = r.polylineVertices;
  if (close) {
    // If the user has already drawn back to the start, the repeated vertex goes, since the closed
    // flag supplies that side: (0,0), (4,0), (4,3), (0,0) keeps three vertices. The vertex before
    // it holds the bulge of the returning segment, so an arc back to the start survives.
    if (distance(vertices.back().point, vertices.front().point) <= kSamePointDistance) {
      vertices.pop_back();
    }
    // Counted again because the removal may leave too few: (0,0), (4,0), (0,0) is down to two.
    if (vertices.size() < 3) return fail("Close requires three distinct vertices.");
    // A segment's width is stored on the vertex it leaves. The closing side has no end point of
    // its own to trigger that in polylinePoint, so it is set here.
    vertices.back().startWidth = r.polylineWidth;
    vertices.back().endWidth = r.polylineWidth;
  }
  // Read before mapIntoBlockEdit changes the vertices, so that lastLinePoint is in drawing
  // coordinates.
  const Vec2 lastDrawn = close ? vertices.front().point : vertices.back().point;
  Document& drawing = *r.document;
  EntityStyle style = drawing.defaultEntityStyle();
  if (drawing.activeBlockEditInstance() != 0) {
    if (const std::optional<std::string> refused = mapIntoBlockEdit(drawing, vertices)) {
      return Reply::failure(*refused);
    }
    style.flags |= kComponentFlag;
  }
  const std::uint64_t id = drawing.store.addPolyline(vertices, close, style);
  if (!attachOrErase(drawing, id)) {
    return fail("BLOCKEDIT: failed to attach PLINE to block definition.");
  }
  drawing.setEntitySelection({id});
  drawing.lastLinePoint = lastDrawn;
  return r.finishCommand("POLYLINE created " + idText(id), true);
}

Reply polylinePoint(CommandRuntime& r, const std::string& token) {
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return fail("Invalid polyline point or option.");
  // points holds accepted vertices only, not a pending arc's middle point, so an arc's end is
  // compared with its start. A full circle therefore cannot be drawn as one segment.
  if (!r.polylineVertices.empty() && distance(*point, r.points.back()) <= kSamePointDistance) {
    return fail("Polyline segment must have non-zero length.");
  }
  // In arc mode the first point after a vertex is the arc's middle. It is held aside and never
  // becomes a vertex; the next point is the end.
  if (r.arcMode && !r.polylineVertices.empty() && !r.arcMidPoint) {
    r.arcMidPoint = *point;
    return r.stepReply(true);
  }
  double bulge = 0.0;
  if (r.arcMidPoint) {
    // The bulge is the tangent of a quarter of the arc's angle, so a half circle from (0,0)
    // through (1,1) to (2,0) has a bulge of size 1. Points on one line give no arc, and the middle
    // point is then kept for another end point.
    const std::optional<double> arc =
        bulgeThroughThreePoints(r.polylineVertices.back().point, *r.arcMidPoint, *point);
    if (!arc) return fail("Arc requires three non-collinear points.");
    bulge = *arc;
  }
  // A vertex describes the segment that leaves it, so bulge and widths can be filled in only now
  // that the segment's end is known. The new vertex starts with zeros for the same reason.
  if (!r.polylineVertices.empty()) {
    PolylineVertex& previous = r.polylineVertices.back();
    previous.bulge = bulge;
    previous.startWidth = r.polylineWidth;
    previous.endWidth = r.polylineWidth;
  }
  r.polylineVertices.push_back(PolylineVertex{*point, 0.0, 0.0, 0.0});
  r.points.push_back(*point);
  r.lastPoint = *point;
  // arcMode stays on, so the next two points form another arc until Line is chosen.
  r.arcMidPoint.reset();
  return r.stepReply(true);
}

Reply polylineToken(CommandRuntime& r, const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  // Tested before widthPending so that Undo also works at the width prompt.
  if (word == "U" || word == "UNDO") return r.undoStep(false);
  // While a width is awaited, option letters have no meaning: L or C is parsed as a number and
  // refused, and the prompt stays pending. The accepted width applies to segments completed
  // afterwards.
  if (r.widthPending) {
    const std::optional<double> width = parseDouble(token);
    if (!width || !(*width >= 0.0)) return fail("Specify non-negative polyline width:");
    r.polylineWidth = *width;
    r.widthPending = false;
    return r.stepReply(false);
  }
  if (word == "W" || word == "WIDTH") {
    r.widthPending = true;
    return r.stepReply(false);
  }
  if (word == "L" || word == "LINE") {
    r.arcMode = false;
    // Changing mode drops a half-entered arc, so the next point is measured from the last real
    // vertex.
    r.arcMidPoint.reset();
    return r.stepReply(true);
  }
  if (word == "A" || word == "ARC") {
    // An arc segment needs a vertex to start from.
    if (r.polylineVertices.empty()) return fail("Specify first point before Arc.");
    r.arcMode = true;
    r.arcMidPoint.reset();
    return r.stepReply(true);
  }
  // An empty token finishes the polyline open and C or CLOSE finishes it closed, which is what the
  // second argument tells them apart by.
  if (word.empty() || word == "C" || word == "CLOSE") return finishPolyline(r, !word.empty());
  return polylinePoint(r, token);
}

// ---- CURVE ----

// Extends the points from the previous polar-grid node to the next one, through the ring.
void appendAlongGrid(const Document& drawing, std::vector<Vec2>& points,
                     const GridSnapResult& previous, const GridSnapResult& next) {
  appendSnapJoint(points, previous, next, drawing.gridOrigin, drawing.gridAngle,
                  drawing.drafting.polarIncrement);
}

Reply curveToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  if (token.empty()) {
    // One point or none makes no curve, so an empty token cancels instead of storing anything.
    if (r.points.size() < 2) return r.cancel();
    const std::uint64_t id = addSelectedPath(drawing, r.points, false, EntityKind::kCurve);
    return r.finishCommand("CURVE created " + idText(id), true);
  }
  if (asciiUpperCopy(token) == "C") {
    // With fewer than three points C does not close the curve; it falls through and is read as a
    // point.
    if (r.points.size() > 2) {
      std::vector<Vec2> points = r.points;
      // The closing side follows the grid like the others when both of its ends are polar nodes.
      // The joint may finish on the first point again, and that repeat is removed because the
      // closed flag already joins the ends.
      if (polarGridActive(drawing) && isPolarNode(r.firstGridSnap) && isPolarNode(r.lastGridSnap)) {
        appendAlongGrid(drawing, points, *r.lastGridSnap, *r.firstGridSnap);
        if (distance(points.back(), points.front()) <= kSamePointDistance) points.pop_back();
      }
      const std::uint64_t id = addSelectedPath(drawing, points, true, EntityKind::kCurve);
      return r.finishCommand("CURVE closed " + idText(id), true);
    }
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return fail("Invalid point. Use x,y, @x,y, @distance<angle, or direct distance.");
  // Both ends must be polar nodes for the joint to follow the ring. appendAlongGrid then extends
  // points itself, so pushing the new point as well would risk doubling it.
  if (polarGridActive(drawing) && isPolarNode(r.currentGridSnap) && isPolarNode(r.lastGridSnap) &&
      !r.points.empty()) {
    appendAlongGrid(drawing, r.points, *r.lastGridSnap, *r.currentGridSnap);
  } else {
    r.points.push_back(*point);
  }
  if (isPolarNode(r.currentGridSnap)) {
    if (!r.firstGridSnap) r.firstGridSnap = r.currentGridSnap;
    r.lastGridSnap = r.currentGridSnap;
  } else {
    // A point off the polar nodes breaks the chain, so the following point is appended directly,
    // even if it is a node.
    r.lastGridSnap.reset();
    if (r.points.size() < 2) r.firstGridSnap.reset();
  }
  r.lastPoint = *point;
  return r.stepReply(true);
}

// ---- REVCLOUD ----

Reply revcloudToken(CommandRuntime& r, const std::string& token) {
  if (r.step == 0) return takeFirstPoint(r, token, "Specify first revision-cloud corner:");
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return fail("Specify opposite revision-cloud corner:");
  Document& drawing = *r.document;
  // The arc size grows with the grid but never drops below 50: a spacing of 2 gives 50, a spacing
  // of 8 gives 80.
  const double arc = std::max(50.0, 10.0 * drawing.drafting.gridSnapSpacing);
  const Vec2 corner = r.points.front();
  if (revisionCloudPointCount(corner, *point, arc) > kMaxCloudPoints) {
    return fail("REVCLOUD outline has too many arcs.");
  }
  const std::vector<Vec2> outline = revisionCloudRectangle(corner, *point, arc);
  if (outline.size() <= 7) return fail("REVCLOUD requires a non-zero rectangular area.");
  const std::uint64_t id = addSelectedPath(drawing, outline, true, EntityKind::kCurve);
  Reply reply =
      r.finishCommand("REVCLOUD created " + idText(id) +
                          " | review snapshot queued | nominal arc " + millimetreText(arc),
                      true);
  // finishCommand builds the reply, so these fields are set on its result. The payload carries the
  // new entity's id as decimal text.
  reply.kind = 19;
  reply.payload = std::to_string(id);
  return reply;
}

// ---- RECTANGLE ----

// A side length from a typed number (signed toward the cursor) or from a point along axis.
std::optional<double> sideLength(CommandRuntime& r, const std::string& token, Vec2 from,
                                 Vec2 axis) {
  if (const std::optional<double> typed = parseDouble(token)) {
    // The number is remembered as typed, before the cursor can change its sign.
    r.rememberNumber(*typed);
    double length = *typed;
    // A positive number takes its side from the cursor: 5 becomes -5 when the cursor lies behind
    // the start along the axis. A typed negative number is kept as it is, and without a cursor
    // nothing is flipped.
    if (length > 0.0 && r.cursorPoint && dot(*r.cursorPoint - from, axis) < 0.0) length = -length;
    return length;
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return std::nullopt;
  // Only the part along the axis counts: from (1,1) along (1,0), the point (4,9) gives 3.
  return dot(*point - from, axis);
}

// Negative lengths are allowed because the sign carries the direction; NaN, infinity and values
// within 1e-12 of zero are not.
bool usableLength(double length) {
  return std::isfinite(length) && std::fabs(length) > 1e-12;
}

Reply rectangleToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  // u and v are the unit axes of the rotated grid, v a quarter turn counter-clockwise from u. At
  // angle 0 they are (1,0) and (0,1).
  const Vec2 u{std::cos(drawing.gridAngle), std::sin(drawing.gridAngle)};
  const Vec2 v{-u.y, u.x};
  if (r.step == 0) return takeFirstPoint(r, token, "Specify first corner:");
  const Vec2 corner = r.points.front();
  if (r.step == 1) {
    const std::optional<double> width = sideLength(r, token, corner, u);
    if (!width) return fail("Specify width point or enter horizontal length:");
    if (!usableLength(*width)) return fail("RECTANGLE horizontal length must be non-zero.");
    // The signed width is kept for the last step, which needs it together with the first corner.
    r.stepLength = *width;
    r.points.push_back(corner + u * *width);
    r.lastPoint = r.points.back();
    r.step = 2;
    return r.stepReply(false);
  }
  const Vec2 widthEnd = r.points.back();
  // Height is measured from the end of the width side, so a typed number takes its sign from the
  // cursor's position relative to that corner.
  const std::optional<double> height = sideLength(r, token, widthEnd, v);
  if (!height) return fail("Specify height point or enter vertical length:");
  if (!usableLength(*height)) return fail("RECTANGLE vertical length must be non-zero.");
  const double width = r.stepLength.value_or(0.0);
  const std::optional<std::vector<Vec2>> corners = rotatedRectangle(
      corner, width, *height, GridFrame{drawing.gridOrigin, drawing.gridAngle}, 1e-12);
  if (!corners) {
    return fail(
        "RECTANGLE requires non-zero horizontal and vertical lengths on the current WorkPlane.");
  }
  r.lastPoint = (*corners)[2];
  const std::uint64_t id = addSelectedPath(drawing, *corners, true, EntityKind::kPolyline);
  // The signs only said which way the sides run, so the message shows plain sizes.
  return r.finishCommand("RECTANGLE created " + idText(id) +
                             " | W=" + millimetreText(std::fabs(width)) +
                             " H=" + millimetreText(std::fabs(*height)),
                         true);
}

// ---- CIRCLE and ARC ----

// A sampled circle or arc that carries its exact circular source.
std::uint64_t addCircularPath(Document& drawing, const std::vector<Vec2>& points, bool closed,
                              const std::optional<CircularCurveParams>& source) {
  // The path is stored first because the source is attached by id. If attaching throws,
  // eraseIfThrows is there to remove the half-finished entity; with no source given, the sampled
  // path is left as it is.
  const std::uint64_t id = addSelectedPath(drawing, points, closed, EntityKind::kCurve);
  if (source) {
    eraseIfThrows(drawing, id, [&] {
      drawing.store.setCadSource(id, attachCircularCurveMetadata(nullptr, *source));
    });
  }
  return id;
}

Reply circleToken(CommandRuntime& r, const std::string& token) {
  if (r.step == 0) return takeFirstPoint(r, token, "Specify center point:");
  const Vec2 centre = r.points.front();
  double radius = 0.0;
  // A bare number is tried first and taken as the radius; anything else must be a point, whose
  // distance from the center is used.
  if (const std::optional<double> typed = parseDouble(token)) {
    r.rememberNumber(*typed);
    radius = *typed;
  } else if (const std::optional<Vec2> point = r.readPoint(token)) {
    radius = distance(*point, centre);
  } else {
    return fail("Specify radius or point on circle:");
  }
  // No polygon comes back for an unusable radius, which covers a typed zero or negative number and
  // a point placed on the center itself.
  const std::optional<std::vector<Vec2>> polygon = circleToPolygon(centre, radius);
  if (!polygon) return fail("CIRCLE radius must be positive.");
  // The exact circle is given by its center, two perpendicular radius vectors and a sweep from 0
  // to a full turn in radians. A radius of 5 gives the vectors (5,0) and (0,5).
  const CircularCurveParams circle{centre, {radius, 0.0}, {0.0, radius}, 0.0, 6.283185307179586, 1};
  const std::uint64_t id = addCircularPath(*r.document, *polygon, true, circle);
  return r.finishCommand("CIRCLE created " + idText(id), true);
}

Reply arcToken(CommandRuntime& r, const std::string& token) {
  static const char* const kPrompts[] = {
      "Specify start point:", "Specify second point on arc:", "Specify end point:"};
  const std::optional<Vec2> point = r.readPoint(token);
  // The number of points already taken selects the prompt to repeat, capped at the last entry of
  // the array.
  if (!point) return fail(kPrompts[std::min<std::size_t>(r.points.size(), 2)]);
  r.points.push_back(*point);
  r.lastPoint = *point;
  if (r.points.size() < 3) {
    r.step = static_cast<std::int32_t>(r.points.size());
    return r.stepReply(false);
  }
  const std::optional<std::vector<Vec2>> samples =
      arcThroughThreePoints(r.points[0], r.points[1], r.points[2]);
  if (!samples) {
    // Only the rejected end point is taken back. lastPoint returns to the second point, so
    // relative input works from there, and step again equals the number of points held, so the
    // user can simply give another end.
    r.points.pop_back();
    r.lastPoint = r.points.back();
    r.step = 2;
    r.updatePrompt();
    return fail("ARC requires three distinct non-collinear points.");
  }
  const std::uint64_t id =
      addCircularPath(*r.document, *samples, false,
                      arcSourceFromThreePoints(r.points[0], r.points[1], r.points[2]));
  return r.finishCommand("ARC created " + idText(id), true);
}

}  // namespace

// The handlers have internal linkage, so this table is how the command runtime reaches them; a new
// drawing command needs its own entry here.
void addDrawingSteps(BranchTable& table) {
  table["LINE"].handleToken = lineToken;
  table["POLYLINE"].handleToken = polylineToken;
  table["CURVE"].handleToken = curveToken;
  table["REVCLOUD"].handleToken = revcloudToken;
  table["RECTANGLE"].handleToken = rectangleToken;
  table["CIRCLE"].handleToken = circleToken;
  table["ARC"].handleToken = arcToken;
}

}  // namespace kv
