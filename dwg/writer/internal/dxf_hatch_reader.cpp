/*
 * Turns one HATCH record into an entity in a single forward pass. readDxfHatch takes a group,
 * switches on its code, and when a code opens a counted list (91, 78, 98) hands the same
 * HatchGroups cursor to a helper that consumes the whole list before the loop resumes. That is how
 * a 10 inside a boundary path is never mistaken for one outside it. A missing or misplaced group
 * inside a list throws, so the caller gets a complete entity or none.
 */
#include "dwg/writer/internal/dxf_hatch_reader.h"

#include <stdexcept>
#include <string>

#include "core/geometry/angles.h"
#include "dwg/writer/internal/dxf_group_fields.h"

namespace kv::dwg {

namespace {

[[noreturn]] void failHatch() {
  throw std::runtime_error("DWG export: malformed HATCH record");
}

// Walks the groups of one HATCH record in order. A boundary path and a pattern line are
// sequences of groups in a fixed order, so they are read with need() and take(); the groups
// around them come in any order.
class HatchGroups {
 public:
  explicit HatchGroups(DxfGroupSpan groups) : groups_(groups) {}

  bool done() const { return at_ >= groups_.size(); }
  // Does no bounds check, so done() must have returned false just before.
  const DxfGroup& next() { return groups_[at_++]; }
  std::size_t remaining() const { return groups_.size() - at_; }

  // The next group, which must have this code.
  const DxfGroup& need(std::int32_t code) {
    if (done() || groups_[at_].code != code) failHatch();
    return groups_[at_++];
  }
  // The next group when it has this code.
  const DxfGroup* take(std::int32_t code) {
    // On a mismatch the cursor stays put, leaving the group for whichever read comes next.
    if (done() || groups_[at_].code != code) return nullptr;
    return &groups_[at_++];
  }
  // A count of items that take at least one group each, so the record bounds it.
  std::size_t count(const DxfGroup& group) {
    const std::int32_t value = dxfIntegerValue(group);
    // The sign is tested before the cast, and the count group itself is already consumed. With 5
    // groups left, a count of 6 fails here, before any list grows.
    if (value < 0 || static_cast<std::size_t>(value) > remaining()) failHatch();
    return static_cast<std::size_t>(value);
  }
  // A point of codes xCode and xCode + 10.
  Point3 point(std::int32_t xCode) {
    const double x = dxfValue(need(xCode));
    return {x, dxfValue(need(xCode + 10)), 0.0};
  }

 private:
  DxfGroupSpan groups_;
  std::size_t at_ = 0;
};

HatchEdge readSplineEdge(HatchGroups& in) {
  HatchEdge edge;
  edge.kind = HatchEdgeKind::kSpline;
  edge.degree = dxfIntegerValue(in.need(94));
  const bool rational = dxfIntegerValue(in.need(73)) != 0;
  edge.periodic = dxfIntegerValue(in.need(74)) != 0;
  const std::size_t knots = in.count(in.need(95));
  const std::size_t controlPoints = in.count(in.need(96));
  for (std::size_t i = 0; i < knots; ++i)
    edge.knots.push_back(dxfValue(in.need(40)));
  for (std::size_t i = 0; i < controlPoints; ++i) {
    edge.controlPoints.push_back(in.point(10));
    const DxfGroup* weight = in.take(42);
    // A rational spline gets 1.0 for a missing weight, so weights and controlPoints keep equal
    // lengths. Otherwise the 42 group is still consumed but dropped, or the next need(10) would
    // fail on it.
    if (rational) edge.weights.push_back(weight ? dxfValue(*weight) : 1.0);
  }
  // Fit points and end tangents of newer files: the control points already define the curve.
  if (const DxfGroup* fit = in.take(97)) {
    const std::size_t fitPoints = in.count(*fit);
    for (std::size_t i = 0; i < fitPoints; ++i)
      in.point(11);
  }
  // A tangent is optional, but once its x is present its y must follow.
  if (in.take(12)) in.need(22);
  if (in.take(13)) in.need(23);
  // A curve of degree n needs at least n + 1 control points: degree 3 with 3 points fails, with 4
  // it passes. Testing degree < 1 first keeps a negative value out of the cast.
  if (edge.degree < 1 || edge.controlPoints.size() <= static_cast<std::size_t>(edge.degree))
    failHatch();
  return edge;
}

HatchEdge readEdge(HatchGroups& in) {
  const std::int32_t type = dxfIntegerValue(in.need(72));
  HatchEdge edge;
  switch (type) {
    case 1:
      // A line edge keeps the default kind and returns here, because the angle and direction
      // groups read after the switch belong to arcs alone.
      edge.first = in.point(10);
      edge.second = in.point(11);
      return edge;
    case 2:
      edge.kind = HatchEdgeKind::kCircularArc;
      edge.first = in.point(10);
      edge.radius = dxfValue(in.need(40));
      break;
    case 3:
      edge.kind = HatchEdgeKind::kEllipticArc;
      edge.first = in.point(10);
      edge.second = in.point(11);
      edge.radius = dxfValue(in.need(40));
      break;
    case 4:
      return readSplineEdge(in);
    default:
      failHatch();
  }
  edge.startAngle = dxfValue(in.need(50)) * kRadiansPerDegree;
  edge.endAngle = dxfValue(in.need(51)) * kRadiansPerDegree;
  edge.counterClockwise = dxfIntegerValue(in.need(73)) != 0;
  return edge;
}

HatchPath readPath(HatchGroups& in) {
  HatchPath path;
  path.flags = dxfIntegerValue(in.need(92));
  // Bit 2 chooses the layout that follows: flags 3 reads polyline vertices, flags 1 reads a count
  // of separate edges.
  if (path.flags & 2) {
    const bool bulges = dxfIntegerValue(in.need(72)) != 0;
    path.closed = dxfIntegerValue(in.need(73)) != 0;
    const std::size_t vertices = in.count(in.need(93));
    for (std::size_t i = 0; i < vertices; ++i) {
      Vertex vertex;
      vertex.point = in.point(10);
      // The bulge group is consumed even when the path declares no bulges, so that the next vertex
      // starts at its own 10.
      if (const DxfGroup* bulge = in.take(42)) vertex.bulge = bulges ? dxfValue(*bulge) : 0.0;
      path.vertices.push_back(vertex);
    }
  } else {
    const std::size_t edges = in.count(in.need(93));
    for (std::size_t i = 0; i < edges; ++i)
      path.edges.push_back(readEdge(in));
  }
  // The boundary objects a path came from: the writer keeps the hatch, not its association.
  if (const DxfGroup* sources = in.take(97)) {
    const std::size_t count = in.count(*sources);
    for (std::size_t i = 0; i < count; ++i)
      in.need(330);
  }
  return path;
}

HatchPatternLine readPatternLine(HatchGroups& in) {
  HatchPatternLine line;
  line.angle = dxfValue(in.need(53)) * kRadiansPerDegree;
  line.base.x = dxfValue(in.need(43));
  line.base.y = dxfValue(in.need(44));
  line.offset.x = dxfValue(in.need(45));
  line.offset.y = dxfValue(in.need(46));
  const std::size_t dashes = in.count(in.need(79));
  // A count of 0 reads no 49 groups and leaves dashes empty.
  for (std::size_t i = 0; i < dashes; ++i)
    line.dashes.push_back(dxfValue(in.need(49)));
  return line;
}

}  // namespace

Entity readDxfHatch(DxfRecordView record) {
  Entity e(EntityKind::kHatch);
  HatchGroups in(record.groups);
  while (!in.done()) {
    const DxfGroup& g = in.next();
    switch (g.code) {
      case 30:
        e.elevation = dxfValue(g);
        break;
      case 2:
        e.patternName = std::string(g.value.view());
        break;
      case 70:
        e.solidFill = dxfIntegerValue(g) != 0;
        break;
      case 91: {
        const std::size_t paths = in.count(g);
        for (std::size_t i = 0; i < paths; ++i)
          e.paths.push_back(readPath(in));
        break;
      }
      case 75:
        e.hatchStyle = groupShort(g);
        break;
      case 76:
        e.patternType = groupShort(g);
        break;
      case 52:
        e.patternAngle = dxfValue(g) * kRadiansPerDegree;
        break;
      case 41:
        e.patternScale = dxfValue(g);
        break;
      case 77:
        e.patternDouble = dxfIntegerValue(g) != 0;
        break;
      case 78: {
        const std::size_t lines = in.count(g);
        for (std::size_t i = 0; i < lines; ++i)
          e.patternLines.push_back(readPatternLine(in));
        break;
      }
      case 98: {
        const std::size_t seeds = in.count(g);
        for (std::size_t i = 0; i < seeds; ++i)
          e.seeds.push_back(in.point(10));
        break;
      }
      case 450:
        // A value of 0 marks an ordinary fill and is accepted.
        if (dxfIntegerValue(g) != 0)
          throw std::runtime_error("DWG export cannot carry gradient HATCH fills");
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  // Tested after the loop, since group 91 may be absent as well as 0.
  if (e.paths.empty()) failHatch();
  // The default name depends on solidFill, and group 70 may come after group 2, so it can be
  // chosen only once every group is read.
  if (e.patternName.empty()) e.patternName = e.solidFill ? "SOLID" : "USER";
  return e;
}

}  // namespace kv::dwg
