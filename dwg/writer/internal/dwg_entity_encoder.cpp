// The entity objects of an R2000 file, one writer per kind, with the objects an entity owns:
// a POLYLINE's vertices and an INSERT's attributes, each run closed by a SEQEND.
#include <stdexcept>

#include "dwg/writer/internal/dwg_object_encoder.h"
#include "dwg/writer/internal/dwg_text_encoding.h"

namespace kv::dwg {

namespace {

// Counts the file keeps in 32-bit fields; larger ones are no drawing we can write.
constexpr std::size_t kMaxListCount = 0x7FFFFFFF;

// The result refers into the entity's own list, so it stays valid only while the entity does.
// Indexes count from 0, so an entity with two points passes index 1 and throws at index 2. The
// kind serves only to name the entity in the message.
const Point3& pointAt(const Entity& entity, std::size_t index, const char* kind) {
  if (entity.points.size() <= index)
    throw std::runtime_error(std::string("DWG export: ") + kind + " lacks a point");
  return entity.points[index];
}

// The limit is the largest signed 32-bit value, so once the check has passed the cast cannot
// change the count. Writers call this for list lengths before they write the list itself.
std::int32_t listCount(std::size_t count, const char* kind) {
  if (count > kMaxListCount)
    throw std::runtime_error(std::string("DWG export: ") + kind + " has too many items");
  return static_cast<std::int32_t>(count);
}

// The text fields TEXT, ATTRIB and ATTDEF share; every optional field is written.
void writeTextData(BitWriter& d, const Entity& e) {
  const Point3& insert = pointAt(e, 0, "TEXT");
  // Without a second point the alignment point is the insertion point itself, so both coordinates
  // below equal the defaults they are coded against.
  const Point3 alignment = e.hasSecond ? e.second : insert;
  // Since no field is marked absent, the writes below must stay unconditional and in this order.
  // Leaving one out, even at its usual value, would make a reader take the next field for it.
  d.rawChar(0);  // every optional field follows
  d.rawDouble(insert.z);
  d.rawPoint2(insert.x, insert.y);
  d.defaultDouble(alignment.x, insert.x);
  d.defaultDouble(alignment.y, insert.y);
  d.extrusion(e.normal);
  d.thickness(e.thickness);
  d.rawDouble(e.oblique);
  d.rawDouble(e.rotation);
  d.rawDouble(e.height);
  d.rawDouble(e.widthFactor);
  d.text(ansi1252Text(e.text));
  d.bitShort(e.generation);
  d.bitShort(e.horizontalAlignment);
  d.bitShort(e.verticalAlignment);
}

void writeLine(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  const Point3& a = pointAt(e, 0, "LINE");
  const Point3& b = pointAt(e, 1, "LINE");
  // Only two z values of exactly 0 drop the z pair. A line lying level at z = 2 still writes both,
  // and the bit tells the reader which layout follows.
  const bool flat = a.z == 0.0 && b.z == 0.0;
  d.bit(flat);
  d.rawDouble(a.x);
  // Each end coordinate is coded against the start coordinate of the same axis, so that one has to
  // be written first. For a line from (10, 5) to (10, 9) the end x equals its default of 10 and
  // only the end y differs.
  d.defaultDouble(b.x, a.x);
  d.rawDouble(a.y);
  d.defaultDouble(b.y, a.y);
  if (!flat) {
    d.rawDouble(a.z);
    d.defaultDouble(b.z, a.z);
  }
  d.thickness(e.thickness);
  d.extrusion(e.normal);
  w.finish(bits);
}

// A CIRCLE and an ARC share every field up to the extrusion, and an ARC adds its two angles. The
// object type was already set by encodeEntity, so arc must agree with it or the angles would be
// missing or unexpected.
void writeCircular(ObjectEncoder& w, ObjectBits& bits, const Entity& e, bool arc) {
  BitWriter& d = bits.data;
  d.point3(pointAt(e, 0, arc ? "ARC" : "CIRCLE"));
  d.bitDouble(e.radius);
  d.thickness(e.thickness);
  d.extrusion(e.normal);
  if (arc) {
    d.bitDouble(e.startAngle);
    d.bitDouble(e.endAngle);
  }
  w.finish(bits);
}

void writeLwPolyline(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  bool bulges = false;
  bool widths = false;
  // The flags stand ahead of the vertices, so the whole list is scanned first. One vertex with a
  // bulge is enough to make every vertex write one, zeros included, and the same holds for widths.
  for (const Vertex& v : e.vertices) {
    bulges = bulges || v.bulge != 0.0;
    widths = widths || v.startWidth != 0.0 || v.endWidth != 0.0;
  }
  const bool normal = !(e.normal == Point3{0.0, 0.0, 1.0});
  // Each bit announces a part that is written further down, except 512, which marks the polyline
  // closed and brings no data. A closed polyline at elevation 3 with one bulged vertex gets 512 +
  // 16 + 8 = 536.
  const std::int32_t flags = (normal ? 1 : 0) | (e.thickness != 0.0 ? 2 : 0) |
                             (e.constantWidth != 0.0 ? 4 : 0) | (e.elevation != 0.0 ? 8 : 0) |
                             (bulges ? 16 : 0) | (widths ? 32 : 0) | (e.closed ? 512 : 0);
  d.bitShort(flags);
  // The optional values follow in the order width, elevation, thickness, normal, which is not the
  // order of their bits. A reader finds them by position alone, so these four lines must not be
  // rearranged.
  if (flags & 4) d.bitDouble(e.constantWidth);
  if (flags & 8) d.bitDouble(e.elevation);
  if (flags & 2) d.bitDouble(e.thickness);
  if (flags & 1) d.point3(e.normal);
  const std::int32_t count = listCount(e.vertices.size(), "LWPOLYLINE");
  // All counts come before the first point. The bulge and width lists run parallel to the points,
  // so they repeat the same count, and each is present only under its flag.
  d.bitLong(count);
  if (bulges) d.bitLong(count);
  if (widths) d.bitLong(count);
  for (std::size_t i = 0; i < e.vertices.size(); ++i) {
    const Point3& p = e.vertices[i].point;
    // The first point is written in full and each later one against the point before it. In (0,
    // 0), (10, 0), (10, 5) the third x equals its default of 10. The points can therefore only be
    // decoded in sequence.
    if (i == 0) {
      d.rawPoint2(p.x, p.y);
    } else {
      const Point3& before = e.vertices[i - 1].point;
      d.defaultDouble(p.x, before.x);
      d.defaultDouble(p.y, before.y);
    }
  }
  if (bulges)
    for (const Vertex& v : e.vertices)
      d.bitDouble(v.bulge);
  if (widths) {
    for (const Vertex& v : e.vertices) {
      d.bitDouble(v.startWidth);
      d.bitDouble(v.endWidth);
    }
  }
  w.finish(bits);
}

// POLYLINE (2D or 3D): the head, its VERTEX objects and the SEQEND, handles consecutive.
void writePolyline(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  const bool flat = e.kind == EntityKind::kPolyline2d;
  // With no vertices the last-vertex handle computed below would be the head's own handle, so an
  // empty polyline is refused first.
  if (e.vertices.empty()) throw std::runtime_error("DWG export: POLYLINE without vertices");
  BitWriter& d = bits.data;
  // The children take the handles right after the head. A head at 100 with three vertices gives
  // vertices 101 to 103 and a SEQEND at 104, which matches the 4 that sequenceChildren returns.
  const std::uint64_t first = bits.handle + 1;
  const std::uint64_t last = bits.handle + e.vertices.size();
  const std::uint64_t sequenceEnd = last + 1;
  if (flat) {
    d.bitShort(e.closed ? 1 : 0);
    d.bitShort(0);  // no curve fit
    // The same width is written twice, as the default start width and the default end width.
    d.bitDouble(e.constantWidth);
    d.bitDouble(e.constantWidth);
    d.thickness(e.thickness);
    d.bitDouble(e.elevation);
    d.extrusion(e.normal);
  } else {
    d.rawChar(0);  // no spline fit
    d.rawChar(e.closed ? 1 : 0);
  }
  // The head names its first and last vertex and its SEQEND, in that order. The vertices between
  // are reached through the prev and next links set in the loop below.
  bits.handles.handle(HandleCode::kSoftPointer, first);
  bits.handles.handle(HandleCode::kSoftPointer, last);
  bits.handles.handle(HandleCode::kHardOwner, sequenceEnd);
  w.finish(bits);
  for (std::size_t i = 0; i < e.vertices.size(); ++i) {
    const Vertex& v = e.vertices[i];
    ObjectBits vertex(flat ? ObjectType::kVertex2d : ObjectType::kVertex3d, first + i);
    // The header is given the polyline, not the vertex, so the vertices take their common
    // properties from it. A 0 in prev or next marks an end of the chain: among vertices 101 to
    // 103, the first has prev 0 and next 102.
    w.entityHeader(vertex, e,
                   {.mode = 0,
                    .owner = bits.handle,
                    .prev = i > 0 ? first + i - 1 : 0,
                    .next = i + 1 < e.vertices.size() ? first + i + 1 : 0});
    BitWriter& vd = vertex.data;
    vd.rawChar(flat ? 0 : 32);
    // A 2D vertex takes its z from the polyline's elevation and its own z is ignored. A 3D vertex
    // keeps all three coordinates.
    vd.point3(flat ? Point3{v.point.x, v.point.y, e.elevation} : v.point);
    if (flat) {
      // A negative start width would stand for both widths.
      vd.bitDouble(v.startWidth < 0.0 ? 0.0 : v.startWidth);
      vd.bitDouble(v.endWidth < 0.0 ? 0.0 : v.endWidth);
      vd.bitDouble(v.bulge);
      vd.bitDouble(0.0);  // tangent direction
    }
    w.finish(vertex);
  }
  ObjectBits end(ObjectType::kSequenceEnd, sequenceEnd);
  // The SEQEND belongs to the head but stands outside the vertex chain, hence no neighbours and
  // linked set to false.
  w.entityHeader(end, e, {.mode = 0, .owner = bits.handle, .linked = false});
  w.finish(end);
}

// A SPLINE known only by the points it passes through: the format's second scenario.
void writeFitSpline(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  d.bitLong(2);  // defined by fit points
  d.bitLong(e.degree);
  d.bitDouble(e.fitTolerance);
  d.point3(e.startTangent);
  d.point3(e.endTangent);
  d.bitLong(listCount(e.fitPoints.size(), "SPLINE"));
  for (const Point3& p : e.fitPoints)
    d.point3(p);
  w.finish(bits);
}

void writeSpline(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  // Control points take precedence: when a spline has both kinds, its fit points are not written.
  // The fit form in turn leaves out knots, weights and the closed and periodic bits.
  if (e.points.empty()) return writeFitSpline(w, bits, e);
  BitWriter& d = bits.data;
  const bool rational = !e.weights.empty();
  // The loop below reads a weight at the index of each control point, so a list of another length
  // would be read past its end or cut short. An empty list is fine and means the spline is not
  // rational.
  if (rational && e.weights.size() != e.points.size())
    throw std::runtime_error("DWG export: SPLINE weights do not match its control points");
  d.bitLong(1);  // defined by control points
  d.bitLong(e.degree);
  d.bit(rational);
  d.bit(e.closed);
  d.bit(e.periodic);
  d.bitDouble(1e-10);  // knot tolerance
  d.bitDouble(1e-10);  // control point tolerance
  d.bitLong(listCount(e.knots.size(), "SPLINE"));
  d.bitLong(listCount(e.points.size(), "SPLINE"));
  // The bit is written a second time, after the counts. The earlier one describes the curve, while
  // this one says that a weight follows each control point.
  d.bit(rational);
  for (const double knot : e.knots)
    d.bitDouble(knot);
  // Control points are written with every coordinate whole. LibreDWG, the program's own DWG
  // reader, bounds their count by the bits left in the object, reckoning each point far larger
  // than the six bits that coordinates of 0 and 1 take in the short form: a spline of such
  // points would come back without them.
  for (std::size_t i = 0; i < e.points.size(); ++i) {
    d.wholePoint3(e.points[i]);
    if (rational) d.bitDouble(e.weights[i]);
  }
  w.finish(bits);
}

void writeMText(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  d.point3(pointAt(e, 0, "MTEXT"));
  d.point3(e.normal);
  // Without a second point the text runs along the x axis.
  d.point3(e.hasSecond ? e.second : Point3{1.0, 0.0, 0.0});
  d.bitDouble(e.referenceWidth);
  d.bitDouble(e.height);
  d.bitShort(e.attachment);
  d.bitShort(e.drawingDirection);
  d.bitDouble(0.0);  // extents height, recomputed by readers
  d.bitDouble(0.0);  // extents width
  d.text(ansi1252Text(e.text));
  d.bitShort(e.lineSpacingStyle);
  d.bitDouble(e.lineSpacing);
  d.bit(false);
  bits.handles.handle(HandleCode::kHardPointer, w.styleHandle(e.style));
  w.finish(bits);
}

// ATTRIB and ATTDEF differ only in the prompt, which an ATTDEF writes last. The entity header must
// already be in bits: encodeEntity writes it for attributes standing alone, and writeInsert for
// those an INSERT owns.
void writeAttribute(ObjectEncoder& w, ObjectBits& bits, const Entity& e, bool definition) {
  BitWriter& d = bits.data;
  writeTextData(d, e);
  d.text(ansi1252Text(e.tag));
  d.bitShort(0);  // field length
  d.rawChar(e.attributeFlags);
  if (definition) d.text(ansi1252Text(e.prompt));
  bits.handles.handle(HandleCode::kHardPointer, w.styleHandle(e.style));
  w.finish(bits);
}

void writeInsert(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  const bool grid = e.columns > 1 || e.rows > 1;
  // objectTypeOf sees only the kind and gives kInsert, so a grid changes the type here, before
  // finish. One column with three rows already counts as a grid, and the same test decides below
  // whether the counts and spacings are written.
  bits.type = grid ? ObjectType::kMinsert : ObjectType::kInsert;
  BitWriter& d = bits.data;
  d.point3(pointAt(e, 0, "INSERT"));
  // The pair 3 says that all scales are 1 and nothing follows. Otherwise x is written in full with
  // y and z coded against it, so for a uniform scale of 2 both equal their default.
  if (e.scale == Point3{1.0, 1.0, 1.0}) {
    d.bitPair(3);
  } else {
    d.bitPair(0);
    d.rawDouble(e.scale.x);
    d.defaultDouble(e.scale.y, e.scale.x);
    d.defaultDouble(e.scale.z, e.scale.x);
  }
  d.bitDouble(e.rotation);
  d.point3(e.normal);
  // This bit tells the reader whether the attribute handles below are present, so it must follow
  // the same condition as they do.
  d.bit(!e.attributes.empty());
  if (grid) {
    d.bitShort(e.columns);
    d.bitShort(e.rows);
    d.bitDouble(e.columnSpacing);
    d.bitDouble(e.rowSpacing);
  }
  bits.handles.handle(HandleCode::kHardPointer, w.blockHandle(e.block, "an INSERT"));
  // Attributes are numbered like a polyline's vertices: an INSERT at 200 with two attributes has
  // them at 201 and 202 and its SEQEND at 203. Without attributes there is no SEQEND either, and
  // no handle is used.
  const std::uint64_t first = bits.handle + 1;
  const std::uint64_t count = e.attributes.size();
  if (count != 0) {
    bits.handles.handle(HandleCode::kSoftPointer, first);
    bits.handles.handle(HandleCode::kSoftPointer, first + count - 1);
    bits.handles.handle(HandleCode::kHardOwner, first + count);
  }
  w.finish(bits);
  for (std::uint64_t i = 0; i < count; ++i) {
    ObjectBits attribute(ObjectType::kAttribute, first + i);
    // Unlike the vertices of a polyline, each attribute is a full entity and brings its own common
    // properties to the header. The closing SEQEND takes those of the INSERT.
    w.entityHeader(attribute, e.attributes[i],
                   {.mode = 0,
                    .owner = bits.handle,
                    .prev = i > 0 ? first + i - 1 : 0,
                    .next = i + 1 < count ? first + i + 1 : 0});
    writeAttribute(w, attribute, e.attributes[i], false);
  }
  if (count != 0) {
    ObjectBits end(ObjectType::kSequenceEnd, first + count);
    w.entityHeader(end, e, {.mode = 0, .owner = bits.handle, .linked = false});
    w.finish(end);
  }
  // The clip objects start after the last child: at 204 for an INSERT at 200 with two attributes,
  // at 201 without any. encodeEntity computes the same sum for the dictionary handle in the
  // header, so the two must change together or the INSERT would point at the wrong object.
  if (e.clip) encodeClipObjects(w, *e.clip, bits.handle, bits.handle + sequenceChildren(e) + 1);
}

void writeCorners(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  const char* kind = e.kind == EntityKind::kSolid ? "SOLID" : "3DFACE";
  const Point3& c0 = pointAt(e, 0, kind);
  const Point3& c1 = pointAt(e, 1, kind);
  const Point3& c2 = pointAt(e, 2, kind);
  // A shape with three corners repeats the third as its fourth.
  const Point3& c3 = e.points.size() > 3 ? e.points[3] : c2;
  if (e.kind == EntityKind::kSolid) {
    d.thickness(e.thickness);
    // A SOLID has one elevation for the whole shape, taken from its first corner. The z values of
    // the other corners are not written.
    d.bitDouble(c0.z);
    for (const Point3* c : {&c0, &c1, &c2, &c3})
      d.rawPoint2(c->x, c->y);
    d.extrusion(e.normal);
    return w.finish(bits);
  }
  // This bit covers the first corner only, and the others always code their z. With z values of 0,
  // 0, 5, 5 the first is left out, the second and fourth equal their defaults, and only the third
  // brings a new value.
  const bool flat = c0.z == 0.0;
  // A set bit means that no edge is hidden and that the short at the end is absent. The condition
  // near the end of the function must stay its exact opposite.
  d.bit(e.invisibleEdges == 0);
  d.bit(flat);
  d.rawDouble(c0.x);
  d.rawDouble(c0.y);
  if (!flat) d.rawDouble(c0.z);
  const Point3* previous = &c0;
  for (const Point3* c : {&c1, &c2, &c3}) {
    d.defaultDouble(c->x, previous->x);
    d.defaultDouble(c->y, previous->y);
    d.defaultDouble(c->z, previous->z);
    // Each corner serves as the default for the next, so the corners must be written in order.
    previous = c;
  }
  if (e.invisibleEdges != 0) d.bitShort(e.invisibleEdges);
  w.finish(bits);
}

// The kind goes out as its numeric value, so the enumerators of HatchEdgeKind have to keep the
// codes the file uses. Lines and splines return from inside the switch, while both arc kinds break
// out of it to share the angles and direction at the end.
void writeHatchEdge(BitWriter& d, const HatchEdge& edge) {
  d.rawChar(static_cast<std::uint8_t>(edge.kind));
  switch (edge.kind) {
    case HatchEdgeKind::kLine:
      d.rawPoint2(edge.first.x, edge.first.y);
      d.rawPoint2(edge.second.x, edge.second.y);
      return;
    case HatchEdgeKind::kCircularArc:
      d.rawPoint2(edge.first.x, edge.first.y);
      d.bitDouble(edge.radius);
      break;
    case HatchEdgeKind::kEllipticArc:
      d.rawPoint2(edge.first.x, edge.first.y);
      d.rawPoint2(edge.second.x, edge.second.y);
      d.bitDouble(edge.radius);
      break;
    case HatchEdgeKind::kSpline: {
      const bool rational = !edge.weights.empty();
      // As in writeSpline, weights are either absent or one for each control point, because the
      // loop below indexes both lists together.
      if (rational && edge.weights.size() != edge.controlPoints.size())
        throw std::runtime_error("DWG export: HATCH spline weights do not match its points");
      d.bitLong(edge.degree);
      d.bit(rational);
      d.bit(edge.periodic);
      d.bitLong(listCount(edge.knots.size(), "HATCH"));
      d.bitLong(listCount(edge.controlPoints.size(), "HATCH"));
      for (const double knot : edge.knots)
        d.bitDouble(knot);
      for (std::size_t i = 0; i < edge.controlPoints.size(); ++i) {
        d.rawPoint2(edge.controlPoints[i].x, edge.controlPoints[i].y);
        if (rational) d.bitDouble(edge.weights[i]);
      }
      return;
    }
  }
  d.bitDouble(edge.startAngle);
  d.bitDouble(edge.endAngle);
  d.bit(edge.counterClockwise);
}

// A HATCH keeps no link to the objects its boundary came from: none are written.
void writeHatch(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  d.bitDouble(e.elevation);
  d.point3(e.normal);
  d.text(ansi1252Text(e.patternName));
  d.bit(e.solidFill);
  d.bit(false);  // not associative
  d.bitLong(listCount(e.paths.size(), "HATCH"));
  // One pixel size serves the whole hatch. It is written after the pattern if at least one path
  // has bit 4 set, so the loop only takes note of it.
  bool pixelSize = false;
  for (const HatchPath& path : e.paths) {
    d.bitLong(path.flags);
    pixelSize = pixelSize || (path.flags & 4) != 0;
    // Bit 2 selects the form of the path: set, a polyline with optional bulges; clear, a list of
    // edges. The flags were written just before, so a reader makes the same choice. Flags of 6 (2
    // + 4) mean a polyline path that also calls for the pixel size.
    if (path.flags & 2) {
      bool bulges = false;
      for (const Vertex& v : path.vertices)
        bulges = bulges || v.bulge != 0.0;
      d.bit(bulges);
      d.bit(path.closed);
      d.bitLong(listCount(path.vertices.size(), "HATCH"));
      for (const Vertex& v : path.vertices) {
        d.rawPoint2(v.point.x, v.point.y);
        if (bulges) d.bitDouble(v.bulge);
      }
    } else {
      d.bitLong(listCount(path.edges.size(), "HATCH"));
      for (const HatchEdge& edge : path.edges)
        writeHatchEdge(d, edge);
    }
    d.bitLong(0);  // boundary objects
  }
  d.bitShort(e.hatchStyle);
  d.bitShort(e.patternType);
  // A solid fill has no pattern definition at all, not even a count of 0 lines. A reader knows
  // this from the solid bit written near the start.
  if (!e.solidFill) {
    d.bitDouble(e.patternAngle);
    d.bitDouble(e.patternScale);
    d.bit(e.patternDouble);
    // The counts of pattern lines and dashes are 16-bit, unlike the other lists here, so they have
    // their own limit of 32767 instead of listCount.
    if (e.patternLines.size() > 0x7FFF)
      throw std::runtime_error("DWG export: HATCH has too many pattern lines");
    d.bitShort(static_cast<std::int16_t>(e.patternLines.size()));
    for (const HatchPatternLine& line : e.patternLines) {
      d.bitDouble(line.angle);
      d.bitDouble(line.base.x);
      d.bitDouble(line.base.y);
      d.bitDouble(line.offset.x);
      d.bitDouble(line.offset.y);
      if (line.dashes.size() > 0x7FFF)
        throw std::runtime_error("DWG export: HATCH pattern line has too many dashes");
      d.bitShort(static_cast<std::int16_t>(line.dashes.size()));
      for (const double dash : line.dashes)
        d.bitDouble(dash);
    }
  }
  if (pixelSize) d.bitDouble(0.0);
  d.bitLong(listCount(e.seeds.size(), "HATCH"));
  for (const Point3& seed : e.seeds)
    d.rawPoint2(seed.x, seed.y);
  w.finish(bits);
}

// The dimension fields every kind shares, after the entity's own data.
void writeDimensionCommon(BitWriter& d, const Entity& e) {
  // The points are indexed by DXF code less 10, so these are codes 11 and 12. The access is
  // unchecked: writeDimension has to verify the number of points before it calls this.
  const Point3& text = e.points[1];
  const Point3& clone = e.points[2];
  d.point3(e.normal);
  d.rawPoint2(text.x, text.y);
  d.bitDouble(text.z);  // elevation
  // Bit 0: the text stands where the style puts it (no user position, DXF 128); bit 1: the
  // block serves this dimension alone (DXF 32).
  const std::int32_t flags = ((e.dimensionFlags & 128) ? 0 : 1) | ((e.dimensionFlags & 32) ? 2 : 0);
  // DXF flags of 0 give 1, and 160 (128 + 32) gives 2. The first bit is inverted on the way, the
  // second is not.
  d.rawChar(static_cast<std::uint8_t>(flags));
  d.text(ansi1252Text(e.text));
  d.bitDouble(e.textRotation);
  d.bitDouble(e.horizontalDirection);
  d.point3({1.0, 1.0, 1.0});  // the block is inserted at scale 1
  d.bitDouble(0.0);           // and without rotation
  d.bitShort(e.attachment);
  d.bitShort(e.lineSpacingStyle);
  d.bitDouble(e.lineSpacing);
  d.bitDouble(e.measurement);
  d.rawPoint2(clone.x, clone.y);
}

// Each kind is an object type of its own in the file, with its own layout. A new kind needs a case
// both here and in the switch of writeDimension. The throw catches values that are no enumerator.
ObjectType dimensionType(DimensionKind kind) {
  switch (kind) {
    case DimensionKind::kRotated:
      return ObjectType::kDimensionLinear;
    case DimensionKind::kAligned:
      return ObjectType::kDimensionAligned;
    case DimensionKind::kAngular:
      return ObjectType::kDimensionAngular2Line;
    case DimensionKind::kDiameter:
      return ObjectType::kDimensionDiameter;
    case DimensionKind::kRadius:
      return ObjectType::kDimensionRadius;
    case DimensionKind::kAngular3Point:
      return ObjectType::kDimensionAngular3Point;
    case DimensionKind::kOrdinate:
      return ObjectType::kDimensionOrdinate;
  }
  throw std::runtime_error("DWG export: DIMENSION of an unknown kind");
}

// DIMENSION: the definition points in the order of its kind, then its style and block.
void writeDimension(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  if (e.points.size() < kDimensionPointCount)
    throw std::runtime_error("DWG export: DIMENSION lacks its definition points");
  BitWriter& d = bits.data;
  writeDimensionCommon(d, e);
  const Point3* p = e.points.data();  // codes 10 to 16
  // The order of the points is all that tells a reader their roles, and it differs from kind to
  // kind. An index plus 10 gives the DXF code: an ordinate dimension writes codes 10, 13, 14,
  // while a linear one writes 13, 14, 10.
  switch (e.dimensionKind) {
    case DimensionKind::kOrdinate:
      d.point3(p[0]);
      d.point3(p[3]);
      d.point3(p[4]);
      d.rawChar((e.dimensionFlags & 64) ? 1 : 0);  // measures along x
      break;
    case DimensionKind::kRotated:
    case DimensionKind::kAligned:
      d.point3(p[3]);
      d.point3(p[4]);
      d.point3(p[0]);
      d.bitDouble(e.extensionRotation);
      // Only a rotated dimension stores an angle for its line. An aligned one follows the
      // direction between its two measured points.
      if (e.dimensionKind == DimensionKind::kRotated) d.bitDouble(e.rotation);
      break;
    case DimensionKind::kAngular3Point:
      d.point3(p[0]);
      d.point3(p[3]);
      d.point3(p[4]);
      d.point3(p[5]);
      break;
    case DimensionKind::kAngular:
      // Code 16 comes first and as a 2D point, then 13, 14, 15 and finally 10, all
      // three-dimensional.
      d.rawPoint2(p[6].x, p[6].y);
      d.point3(p[3]);
      d.point3(p[4]);
      d.point3(p[5]);
      d.point3(p[0]);
      break;
    case DimensionKind::kRadius:
      d.point3(p[0]);
      d.point3(p[5]);
      d.bitDouble(e.leaderLength);
      break;
    case DimensionKind::kDiameter:
      // These are the same two points as for a radius, codes 10 and 15, but in the opposite order.
      d.point3(p[5]);
      d.point3(p[0]);
      d.bitDouble(e.leaderLength);
      break;
  }
  bits.handles.handle(HandleCode::kHardPointer, w.dimensionStyleHandle(e.dimensionStyle));
  bits.handles.handle(HandleCode::kHardPointer, w.blockHandle(e.block, "a DIMENSION"));
  w.finish(bits);
}

// WIPEOUT: an image frame without an image, clipped to a polygon in pixel coordinates.
void writeWipeout(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  BitWriter& d = bits.data;
  d.bitLong(0);  // class version
  // The three points are the frame's origin and its two direction vectors, and second holds its
  // size in pixels.
  d.point3(pointAt(e, 0, "WIPEOUT"));
  d.point3(pointAt(e, 1, "WIPEOUT"));
  d.point3(pointAt(e, 2, "WIPEOUT"));
  d.rawPoint2(e.second.x, e.second.y);
  d.bitShort(e.imageDisplay);
  d.bit(e.clipping);
  d.rawChar(e.brightness);
  d.rawChar(e.contrast);
  d.rawChar(e.fade);
  if (e.pixelClip.size() < 3) {
    // No polygon: the rectangle of the whole frame, by its two pixel corners.
    d.bitShort(1);
    // Pixel coordinates refer to pixel centres, so the frame's outer edge lies half a pixel
    // further out. A frame of 1 by 1 pixels runs from (-0.5, -0.5) to (0.5, 0.5).
    d.rawPoint2(-0.5, -0.5);
    d.rawPoint2(e.second.x - 0.5, e.second.y - 0.5);
  } else {
    // A polygon writes its point count. The rectangle above has two corners by definition and
    // writes none.
    d.bitShort(2);
    d.bitLong(listCount(e.pixelClip.size(), "WIPEOUT"));
    for (const Point3& p : e.pixelClip)
      d.rawPoint2(p.x, p.y);
  }
  // Both handles are written even though they are null, because a reader expects them in these
  // places.
  bits.handles.handle(HandleCode::kHardPointer, 0);  // no image definition
  bits.handles.handle(HandleCode::kHardOwner, 0);    // nor its reactor
  w.finish(bits);
}

// Vertex and face counts are 16-bit in a mesh's head.
std::int16_t meshCount(std::size_t count) {
  if (count > 0x7FFF) throw std::runtime_error("DWG export: mesh POLYLINE has too many vertices");
  return static_cast<std::int16_t>(count);
}

// Polyface and polygon meshes: the head, the vertices (and a polyface's faces) and the SEQEND.
void writeMesh(ObjectEncoder& w, ObjectBits& bits, const Entity& e) {
  const bool polyface = e.kind == EntityKind::kPolyfaceMesh;
  BitWriter& d = bits.data;
  // Faces count as children next to the vertices, and each becomes an object with a handle of its
  // own. A polygon mesh has no faces to add.
  const std::size_t items = e.vertices.size() + (polyface ? e.faces.size() : 0);
  if (e.vertices.empty()) throw std::runtime_error("DWG export: mesh POLYLINE without vertices");
  if (polyface) {
    // Corners name vertices counting from 1, and a negative number marks the edge starting there
    // as hidden. With 8 vertices anything from -8 to 8 passes, including 0 for a corner that is
    // not used. The check comes before the head is finished, so a bad face stops the mesh as a
    // whole.
    const auto vertexCount = static_cast<std::int32_t>(meshCount(e.vertices.size()));
    for (const auto& face : e.faces)
      for (const std::int16_t corner : face)
        if (corner > vertexCount || corner < -vertexCount)
          throw std::runtime_error("DWG export: polyface mesh face names a missing vertex");
    d.bitShort(vertexCount);
    d.bitShort(meshCount(e.faces.size()));
  } else {
    // Both sizes are known to be at least 2 before they are cast, so a negative one cannot turn
    // into a huge unsigned number. A 3 by 4 mesh needs exactly 12 vertices.
    if (e.meshM < 2 || e.meshN < 2 ||
        static_cast<std::size_t>(e.meshM) * static_cast<std::size_t>(e.meshN) != e.vertices.size())
      throw std::runtime_error("DWG export: polygon mesh vertices do not fill its M by N grid");
    d.bitShort(e.meshFlags);
    d.bitShort(e.surfaceType);
    d.bitShort(e.meshM);
    d.bitShort(e.meshN);
    d.bitShort(e.meshDensityM);
    d.bitShort(e.meshDensityN);
  }
  const std::uint64_t first = bits.handle + 1;
  // A polyface at 300 with four vertices and one face has its vertices at 301 to 304, the face at
  // 305 and the SEQEND at 306. The last child is therefore sequenceEnd - 1, whether it is a vertex
  // or a face.
  const std::uint64_t sequenceEnd = first + items;
  bits.handles.handle(HandleCode::kSoftPointer, first);
  bits.handles.handle(HandleCode::kSoftPointer, sequenceEnd - 1);
  bits.handles.handle(HandleCode::kHardOwner, sequenceEnd);
  w.finish(bits);
  for (std::size_t i = 0; i < items; ++i) {
    // Vertices and faces form one chain, faces last. With four vertices, item 4 is face 0, which
    // is why the vertex count is subtracted from the index below.
    const bool face = i >= e.vertices.size();
    const ObjectType type = !polyface ? ObjectType::kVertexMesh
                            : face    ? ObjectType::kVertexPfaceFace
                                      : ObjectType::kVertexPface;
    ObjectBits vertex(type, first + i);
    w.entityHeader(vertex, e,
                   {.mode = 0,
                    .owner = bits.handle,
                    .prev = i > 0 ? first + i - 1 : 0,
                    .next = i + 1 < items ? first + i + 1 : 0});
    if (face) {
      for (const std::int16_t corner : e.faces[i - e.vertices.size()])
        vertex.data.bitShort(corner);
    } else {
      vertex.data.rawChar(polyface ? 192 : 64);
      vertex.data.point3(e.vertices[i].point);
    }
    w.finish(vertex);
  }
  ObjectBits end(ObjectType::kSequenceEnd, sequenceEnd);
  w.entityHeader(end, e, {.mode = 0, .owner = bits.handle, .linked = false});
  w.finish(end);
}

// The result for an INSERT is provisional, as writeInsert may turn it into a MINSERT. encodeEntity
// does not ask here for a DIMENSION but calls dimensionType.
ObjectType objectTypeOf(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine:
      return ObjectType::kLine;
    case EntityKind::kPoint:
      return ObjectType::kPoint;
    case EntityKind::kCircle:
      return ObjectType::kCircle;
    case EntityKind::kArc:
      return ObjectType::kArc;
    case EntityKind::kEllipse:
      return ObjectType::kEllipse;
    case EntityKind::kLwPolyline:
      return ObjectType::kLwPolyline;
    case EntityKind::kPolyline2d:
      return ObjectType::kPolyline2d;
    case EntityKind::kPolyline3d:
      return ObjectType::kPolyline3d;
    case EntityKind::kSpline:
      return ObjectType::kSpline;
    case EntityKind::kText:
      return ObjectType::kText;
    case EntityKind::kMText:
      return ObjectType::kMText;
    case EntityKind::kAttributeDefinition:
      return ObjectType::kAttributeDefinition;
    case EntityKind::kAttribute:
      return ObjectType::kAttribute;
    case EntityKind::kInsert:
      return ObjectType::kInsert;
    case EntityKind::kSolid:
      return ObjectType::kSolid;
    case EntityKind::kFace3d:
      return ObjectType::kFace3d;
    case EntityKind::kRay:
      return ObjectType::kRay;
    case EntityKind::kXLine:
      return ObjectType::kXLine;
    case EntityKind::kHatch:
      return ObjectType::kHatch;
    case EntityKind::kDimension:
      return ObjectType::kDimensionLinear;  // the kind decides: see dimensionType
    case EntityKind::kWipeout:
      return ObjectType::kWipeout;
    case EntityKind::kPolyfaceMesh:
      return ObjectType::kPolylinePface;
    case EntityKind::kPolygonMesh:
      return ObjectType::kPolylineMesh;
  }
  throw std::logic_error("unknown DWG entity kind");
}

}  // namespace

// This is the number of handles used directly after the entity by the objects it owns, the SEQEND
// being the extra 1. It must agree with the numbering in writePolyline, writeMesh and writeInsert.
// The three objects of a clipped INSERT are not included and come after these.
std::uint64_t sequenceChildren(const Entity& entity) {
  switch (entity.kind) {
    case EntityKind::kPolyline2d:
    case EntityKind::kPolyline3d:
    case EntityKind::kPolygonMesh:
      return entity.vertices.size() + 1;
    case EntityKind::kPolyfaceMesh:
      return entity.vertices.size() + entity.faces.size() + 1;
    case EntityKind::kInsert:
      return entity.attributes.empty() ? 0 : entity.attributes.size() + 1;
    default:
      return 0;
  }
}

// Writes three objects at first, first + 1 and first + 2: a dictionary owned by the INSERT, a
// second dictionary inside it, and the spatial filter. The caller must keep all three handles
// free.
void encodeClipObjects(ObjectEncoder& w, const ClipBoundary& clip, std::uint64_t insert,
                       std::uint64_t first) {
  // The upper limit is what the 16-bit count below can hold. Two points are enough because they
  // describe a rectangle by opposite corners.
  if (clip.polygon.size() < 2 || clip.polygon.size() > 0x7FFF)
    throw std::runtime_error("DWG export: XCLIP boundary needs 2 to 32767 points");
  // Each dictionary: no reactors, one entry, cloning kept, not a hard owner; its owner first.
  const auto dictionary = [&](std::uint64_t handle, std::uint64_t owner, const char* entry,
                              std::uint64_t item) {
    ObjectBits bits(ObjectType::kDictionary, handle);
    bits.data.bitLong(0);
    bits.data.bitLong(1);
    bits.data.bitShort(1);
    bits.data.rawChar(0);
    bits.data.text(entry);
    bits.handles.handle(HandleCode::kSoftPointer, owner);
    bits.handles.handle(HandleCode::kHardOwner, 0);
    bits.handles.handle(HandleCode::kSoftOwner, item);
    w.finish(bits);
  };
  // Each object names its owner and its single entry, so the chain can be followed both ways. With
  // first at 204, the INSERT owns 204, whose entry is 205, whose entry is the filter at 206.
  dictionary(first, insert, "ACAD_FILTER", first + 1);
  dictionary(first + 1, first, "SPATIAL", first + 2);

  ObjectBits filter(ObjectType::kSpatialFilter, first + 2);
  BitWriter& d = filter.data;
  d.bitLong(0);  // reactors
  d.bitShort(static_cast<std::int32_t>(clip.polygon.size()));
  for (const Point3& p : clip.polygon)
    d.rawPoint2(p.x, p.y);
  d.point3(clip.normal);
  d.point3(clip.origin);
  d.bitShort(clip.displayed ? 1 : 0);
  // A clip distance is present only when the flag just before it is 1, so each flag and its
  // distance must stay together.
  d.bitShort(clip.frontClip ? 1 : 0);
  if (clip.frontClip) d.bitDouble(clip.frontDistance);
  d.bitShort(clip.backClip ? 1 : 0);
  if (clip.backClip) d.bitDouble(clip.backDistance);
  // Each matrix is written as three rows of four, with the translation in the last column. One
  // that does not have exactly 12 values is replaced by the identity as a whole, never filled up
  // in part.
  constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (const std::vector<double>* matrix : {&clip.inverseBlockTransform, &clip.clipBoundTransform})
    for (std::size_t i = 0; i < 12; ++i)
      d.bitDouble(matrix->size() == 12 ? (*matrix)[i] : kIdentity[i]);
  filter.handles.handle(HandleCode::kSoftPointer, first + 1);
  filter.handles.handle(HandleCode::kHardOwner, 0);
  w.finish(filter);
}

// Starts the object, writes the common header and then hands over to the writer for the kind,
// which appends its fields and calls finish. Header and body go into the same bits, so the header
// has to come first. A branch that returned without finish would leave the entity out of the
// drawing.
void encodeEntity(ObjectEncoder& w, const Entity& e, std::uint64_t handle,
                  const EntityPlace& where) {
  ObjectBits bits(
      e.kind == EntityKind::kDimension ? dimensionType(e.dimensionKind) : objectTypeOf(e.kind),
      handle);
  EntityPlace place = where;
  // The header records the dictionary's handle, so it has to be known before the INSERT's
  // attributes and clip objects are written. It is worked out from the number of children, on a
  // copy of the place because the caller's is const.
  if (e.kind == EntityKind::kInsert && e.clip) place.dictionary = handle + sequenceChildren(e) + 1;
  w.entityHeader(bits, e, place);
  BitWriter& d = bits.data;
  switch (e.kind) {
    case EntityKind::kLine:
      return writeLine(w, bits, e);
    case EntityKind::kPoint: {
      const Point3& p = pointAt(e, 0, "POINT");
      d.bitDouble(p.x);
      d.bitDouble(p.y);
      d.bitDouble(p.z);
      d.thickness(e.thickness);
      d.extrusion(e.normal);
      d.bitDouble(0.0);  // x-axis angle
      return w.finish(bits);
    }
    case EntityKind::kCircle:
      return writeCircular(w, bits, e, false);
    case EntityKind::kArc:
      return writeCircular(w, bits, e, true);
    case EntityKind::kEllipse:
      d.point3(pointAt(e, 0, "ELLIPSE"));
      // For an ELLIPSE, second is the end of the major axis relative to the centre, and radius
      // carries the ratio of the minor to the major axis, not a length.
      d.point3(e.second);
      d.point3(e.normal);
      d.bitDouble(e.radius);
      d.bitDouble(e.startAngle);
      d.bitDouble(e.endAngle);
      return w.finish(bits);
    case EntityKind::kLwPolyline:
      return writeLwPolyline(w, bits, e);
    case EntityKind::kPolyline2d:
    case EntityKind::kPolyline3d:
      return writePolyline(w, bits, e);
    case EntityKind::kSpline:
      return writeSpline(w, bits, e);
    case EntityKind::kText:
      // writeTextData neither adds the style handle nor finishes the object, because attributes
      // still have fields of their own to append. A plain TEXT does both here.
      writeTextData(d, e);
      bits.handles.handle(HandleCode::kHardPointer, w.styleHandle(e.style));
      return w.finish(bits);
    case EntityKind::kMText:
      return writeMText(w, bits, e);
    case EntityKind::kAttributeDefinition:
    case EntityKind::kAttribute:
      return writeAttribute(w, bits, e, e.kind == EntityKind::kAttributeDefinition);
    case EntityKind::kInsert:
      return writeInsert(w, bits, e);
    case EntityKind::kSolid:
    case EntityKind::kFace3d:
      return writeCorners(w, bits, e);
    case EntityKind::kRay:
    case EntityKind::kXLine:
      // Both kinds store a base point and a direction, and only the object type tells a RAY from
      // an XLINE.
      d.point3(pointAt(e, 0, "RAY"));
      d.point3(pointAt(e, 1, "RAY"));
      return w.finish(bits);
    case EntityKind::kHatch:
      return writeHatch(w, bits, e);
    case EntityKind::kDimension:
      return writeDimension(w, bits, e);
    case EntityKind::kWipeout:
      return writeWipeout(w, bits, e);
    case EntityKind::kPolyfaceMesh:
    case EntityKind::kPolygonMesh:
      return writeMesh(w, bits, e);
  }
}

}  // namespace kv::dwg
