// Each DXF entity kind the DWG writer carries, read by the table of the groups it takes.
#include "dwg/writer/internal/dxf_entity_reader.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/cad_text.h"
#include "dwg/writer/internal/dxf_group_fields.h"
#include "dwg/writer/internal/dxf_hatch_reader.h"

namespace kv::dwg {

using dxf_internal::hasDxfGroup;

namespace {

// A SPLINE or polyline larger than this is no drawing: it is refused rather than written.
constexpr std::size_t kMaxPointsPerEntity = 10'000'000;

void checkPointCount(std::size_t count, std::string_view type) {
  if (count > kMaxPointsPerEntity)
    throw std::runtime_error("DWG export: " + std::string(type) + " has too many points");
}

// Point `index` of an entity, made when the entity has fewer points.
template <std::size_t index>
Point3& pointAt(Entity& e) {
  if (e.points.size() <= index) e.points.resize(index + 1);
  return e.points[index];
}

// A text's alignment point, an MTEXT's direction or an ellipse's axis, which the file then gives.
Point3& givenSecond(Entity& e) {
  e.hasSecond = true;
  return e.second;
}

// The points 0 to count - 1 of an entity: codes xCode + i, 10 and 20 above them.
template <std::size_t... index>
constexpr auto indexedPointFields(std::int32_t xCode, std::index_sequence<index...>) {
  return joinFields(pointFields<pointAt<index>>(xCode + static_cast<std::int32_t>(index))...);
}
template <std::size_t count>
constexpr auto indexedPointFields(std::int32_t xCode) {
  return indexedPointFields(xCode, std::make_index_sequence<count>{});
}

// A DWG string holds its control characters and carets as they are.
void asCaretDecodedText(Entity& e, const DxfGroup& g) {
  e.text = decodeDxfCaretPairs(g.value.view());
}

// The closed and mesh flags of a POLYLINE, and the kind of polyline they name.
void asPolylineFlags(Entity& e, const DxfGroup& g) {
  const std::int32_t flags = dxfIntegerValue(g);
  e.closed = (flags & 1) != 0;
  e.meshFlags = static_cast<std::int16_t>(flags & 0xFF);
  if (flags & 8) e.kind = EntityKind::kPolyline3d;
  if (flags & 16) e.kind = EntityKind::kPolygonMesh;
  if (flags & 64) e.kind = EntityKind::kPolyfaceMesh;
}

// A DIMENSION's kind in the low bits of its flags, the other bits kept as they are.
void asDimensionFlags(Entity& e, const DxfGroup& g) {
  const std::int32_t flags = dxfIntegerValue(g);
  if ((flags & 7) > 6) throw std::runtime_error("DWG export: DIMENSION of an unknown kind");
  e.dimensionKind = static_cast<DimensionKind>(flags & 7);
  e.dimensionFlags = static_cast<std::int16_t>(flags & 0xF8);
}

void refuseInvertedClip(Entity&, const DxfGroup& g) {
  if (dxfIntegerValue(g) != 0)
    throw std::runtime_error("DWG export cannot carry an inverted WIPEOUT clip in R2000");
}

constexpr auto kCommonFields = ownFields(
    {
        {8, asText<&Entity::layer>},
        {62, asShort<&Entity::color>},
        {6, asText<&Entity::linetype>},
        {48, asNumber<&Entity::linetypeScale>},
        {370, asShort<&Entity::lineweight>},
        {60, asFlag<&Entity::invisible>},
        {39, asNumber<&Entity::thickness>},
    },
    pointFields<&Entity::normal>(210));

constexpr auto kFirstPointFields = pointFields<pointAt<0>>(10);

// A circle's radius or an ellipse's axis ratio, and where the curve starts and ends: an
// ellipse's parameters (41, 42), an arc's angles in degrees (50, 51).
constexpr auto kCurveFields = std::to_array<EntityField>({
    {40, asNumber<&Entity::radius>},
    {41, asNumber<&Entity::startAngle>},
    {42, asNumber<&Entity::endAngle>},
    {50, asDegrees<&Entity::startAngle>},
    {51, asDegrees<&Entity::endAngle>},
});

// LINE, POINT, CIRCLE, ARC, RAY and XLINE: their points and sizes.
constexpr auto kPointsFields =
    joinFields(kFirstPointFields, pointFields<pointAt<1>>(11), kCurveFields);
constexpr auto kEllipseFields =
    joinFields(kFirstPointFields, pointFields<givenSecond>(11), kCurveFields);

// Where a text stands, its second point, height and style: TEXT, ATTDEF, ATTRIB and MTEXT.
constexpr auto kPlacedTextFields = ownFields(
    {
        {40, asNumber<&Entity::height>},
        {7, asText<&Entity::style>},
    },
    kFirstPointFields, pointFields<givenSecond>(11));

// A text of one line; the attributes keep its vertical alignment in group 74, not 73.
constexpr auto kLineTextFields = ownFields(
    {
        {41, asNumber<&Entity::widthFactor>},
        {50, asDegrees<&Entity::rotation>},
        {51, asDegrees<&Entity::oblique>},
        {1, asCaretDecodedText},
        {71, asShort<&Entity::generation>},
        {72, asShort<&Entity::horizontalAlignment>},
        {2, asText<&Entity::tag>},
        {3, asText<&Entity::prompt>},
    },
    kPlacedTextFields);
constexpr auto kTextFields =
    ownFields({{73, asShort<&Entity::verticalAlignment>}}, kLineTextFields);
constexpr auto kAttributeFields = ownFields(
    {
        {74, asShort<&Entity::verticalAlignment>},
        {70, asLowByte<&Entity::attributeFlags>},
    },
    kLineTextFields);

// MTEXT, besides its text (groups 3 and 1) and rotation (50).
constexpr auto kMTextFields = ownFields(
    {
        {41, asNumber<&Entity::referenceWidth>},
        {71, asShort<&Entity::attachment>},
        {72, asShort<&Entity::drawingDirection>},
        {73, asShort<&Entity::lineSpacingStyle>},
        {44, asNumber<&Entity::lineSpacing>},
    },
    kPlacedTextFields);

// INSERT, besides whether attributes follow (66).
constexpr auto kInsertFields = ownFields(
    {
        {2, asText<&Entity::block>},
        {41, asCoordinate<&Entity::scale, 0>},
        {42, asCoordinate<&Entity::scale, 1>},
        {43, asCoordinate<&Entity::scale, 2>},
        {50, asDegrees<&Entity::rotation>},
        {70, asShort<&Entity::columns>},
        {71, asShort<&Entity::rows>},
        {44, asNumber<&Entity::columnSpacing>},
        {45, asNumber<&Entity::rowSpacing>},
    },
    kFirstPointFields);

// The head of a POLYLINE; its vertices are records of their own.
constexpr auto kPolylineFields = std::to_array<EntityField>({
    {70, asPolylineFlags},
    {30, asNumber<&Entity::elevation>},
    {40, asNumber<&Entity::constantWidth>},
    {71, asShort<&Entity::meshM>},
    {72, asShort<&Entity::meshN>},
    {73, asShort<&Entity::meshDensityM>},
    {74, asShort<&Entity::meshDensityN>},
    {75, asShort<&Entity::surfaceType>},
});

// The widths and bulge of a vertex, of a VERTEX record or of an LWPOLYLINE's last.
constexpr auto kVertexShapeFields = std::to_array<VertexField>({
    {40, asNumber<&Vertex::startWidth>},
    {41, asNumber<&Vertex::endWidth>},
    {42, asNumber<&Vertex::bulge>},
});
constexpr auto kVertexFields = joinFields(pointFields<&Vertex::point>(10), kVertexShapeFields);

void asLastVertexShape(Entity& e, const DxfGroup& g) {
  if (!e.vertices.empty()) readGroupField<Vertex>(e.vertices.back(), g, kVertexShapeFields);
}

// An LWPOLYLINE's vertices are flat: x and y only.
constexpr auto kLwPolylineFields = std::to_array<EntityField>({
    {10, asListCoordinate<&Entity::vertices, 0>},
    {20, asListCoordinate<&Entity::vertices, 1>},
    {40, asLastVertexShape},
    {41, asLastVertexShape},
    {42, asLastVertexShape},
    {43, asNumber<&Entity::constantWidth>},
    {38, asNumber<&Entity::elevation>},
    {70, asFlag<&Entity::closed, 1>},
});

// SPLINE, besides its flags (70).
constexpr auto kSplineFields = ownFields(
    {
        {71, asInteger<&Entity::degree>},
        {40, appendNumber<&Entity::knots>},
        {41, appendNumber<&Entity::weights>},
        {44, asNumber<&Entity::fitTolerance>},
    },
    listPointFields<&Entity::points>(10), listPointFields<&Entity::fitPoints>(11),
    pointFields<&Entity::startTangent>(12), pointFields<&Entity::endTangent>(13));

// SOLID and 3DFACE: four corners, codes 10..13 (x), 20..23 (y), 30..33 (z).
constexpr auto kCornerFields =
    ownFields({{70, asShort<&Entity::invisibleEdges>}}, indexedPointFields<4>(10));

// DIMENSION: the definition points 10 to 16 and the block that draws it.
constexpr auto kDimensionFields = ownFields(
    {
        {70, asDimensionFlags},
        {2, asText<&Entity::block>},
        {3, asText<&Entity::dimensionStyle>},
        {1, asText<&Entity::text>},
        {40, asNumber<&Entity::leaderLength>},
        {41, asNumber<&Entity::lineSpacing>},
        {42, asNumber<&Entity::measurement>},
        {50, asDegrees<&Entity::rotation>},
        {51, asDegrees<&Entity::horizontalDirection>},
        {52, asDegrees<&Entity::extensionRotation>},
        {53, asDegrees<&Entity::textRotation>},
        {71, asShort<&Entity::attachment>},
        {72, asShort<&Entity::lineSpacingStyle>},
    },
    indexedPointFields<kDimensionPointCount>(10));

// WIPEOUT: the frame of an image without pixels, besides its boundary type (71); its clip
// polygon in pixel coordinates.
constexpr auto kWipeoutFields = ownFields(
    {
        {13, asCoordinate<&Entity::second, 0>},
        {23, asCoordinate<&Entity::second, 1>},
        {14, asListCoordinate<&Entity::pixelClip, 0>},
        {24, asListCoordinate<&Entity::pixelClip, 1>},
        {70, asShort<&Entity::imageDisplay>},
        {280, asFlag<&Entity::clipping>},
        {281, asLowByte<&Entity::brightness>},
        {282, asLowByte<&Entity::contrast>},
        {283, asLowByte<&Entity::fade>},
        {290, refuseInvertedClip},
    },
    indexedPointFields<3>(10));

Entity readRecord(DxfRecordView record, EntityKind kind, std::span<const EntityField> fields) {
  Entity e(kind);
  readEntityGroups(e, record, fields);
  return e;
}

Entity readPoints(DxfRecordView record, EntityKind kind) {
  const bool ellipse = kind == EntityKind::kEllipse;
  Entity e = readRecord(record, kind,
                        ellipse ? std::span<const EntityField>(kEllipseFields)
                                : std::span<const EntityField>(kPointsFields));
  const bool twoPoints =
      kind == EntityKind::kLine || kind == EntityKind::kRay || kind == EntityKind::kXLine;
  if (twoPoints) pointAt<1>(e);
  pointAt<0>(e);
  if (ellipse && e.endAngle == 0.0 && e.startAngle == 0.0) e.endAngle = 2.0 * std::numbers::pi;
  return e;
}

Entity readText(DxfRecordView record, EntityKind kind) {
  const bool attribute = kind != EntityKind::kText;
  Entity e = readRecord(record, kind,
                        attribute ? std::span<const EntityField>(kAttributeFields)
                                  : std::span<const EntityField>(kTextFields));
  pointAt<0>(e);
  return e;
}

Entity readMText(DxfRecordView record) {
  Entity e(EntityKind::kMText);
  std::string chunks;
  std::string last;
  double rotation = 0.0;
  for (const DxfGroup& g : record.groups) {
    if (g.code == 3) {
      chunks += g.value.view();
    } else if (g.code == 1) {
      last = std::string(g.value.view());
    } else if (g.code == 50) {
      rotation = dxfValue(g) * kRadiansPerDegree;
    } else {
      readEntityGroup(e, g, kMTextFields);
    }
  }
  e.text = decodeDxfCaretPairs(chunks + last);
  if (!e.hasSecond && rotation != 0.0) {
    e.second = {std::cos(rotation), std::sin(rotation), 0.0};
    e.hasSecond = true;
  }
  return e;
}

Entity readInsert(DxfRecordView record, bool& attributesFollow) {
  Entity e(EntityKind::kInsert);
  for (const DxfGroup& g : record.groups) {
    if (g.code == 66)
      attributesFollow = dxfIntegerValue(g) != 0;
    else
      readEntityGroup(e, g, kInsertFields);
  }
  if (e.columns < 1) e.columns = 1;
  if (e.rows < 1) e.rows = 1;
  pointAt<0>(e);
  return e;
}

Entity readLwPolyline(DxfRecordView record) {
  Entity e = readRecord(record, EntityKind::kLwPolyline, kLwPolylineFields);
  checkPointCount(e.vertices.size(), record.type);
  return e;
}

Entity readSpline(DxfRecordView record) {
  Entity e(EntityKind::kSpline);
  bool rational = false;
  for (const DxfGroup& g : record.groups) {
    if (g.code == 70) {
      const std::int32_t flags = dxfIntegerValue(g);
      e.closed = (flags & 1) != 0;
      e.periodic = (flags & 2) != 0;
      rational = (flags & 4) != 0;
    } else {
      readEntityGroup(e, g, kSplineFields);
    }
  }
  checkPointCount(e.knots.size(), record.type);
  checkPointCount(e.points.size(), record.type);
  checkPointCount(e.fitPoints.size(), record.type);
  // Control points define the curve when there are any; the fit points then only repeat it.
  if (!e.points.empty()) e.fitPoints.clear();
  if (e.points.empty() && e.fitPoints.empty())
    throw std::runtime_error("DWG export: SPLINE without control or fit points");
  if (!rational) e.weights.clear();
  return e;
}

// A VERTEX of a polyface mesh is a position (flags 64 and 128) or a face (128 alone) whose
// corners are the indexes of codes 71 to 74.
bool isPolyfaceFace(DxfRecordView record) {
  const std::int32_t flags = dxf_internal::dxfInteger(record, 70, 0, 0);
  return (flags & 128) != 0 && (flags & 64) == 0;
}

std::array<std::int16_t, 4> readFace(DxfRecordView record) {
  std::array<std::int16_t, 4> corners{};
  for (const DxfGroup& g : record.groups)
    if (g.code >= 71 && g.code <= 74) corners[g.code - 71] = groupShort(g);
  return corners;
}

Vertex readVertex(DxfRecordView record) {
  Vertex v;
  for (const DxfGroup& g : record.groups)
    readGroupField<Vertex>(v, g, kVertexFields);
  return v;
}

Entity readCorners(DxfRecordView record, EntityKind kind) {
  Entity e(kind);
  e.points.resize(4);
  readEntityGroups(e, record, kCornerFields);
  // A SOLID of three corners repeats its third.
  if (!hasDxfGroup(record, 13) && !hasDxfGroup(record, 23) && !hasDxfGroup(record, 33))
    e.points[3] = e.points[2];
  return e;
}

Entity readDimension(DxfRecordView record) {
  Entity e(EntityKind::kDimension);
  e.points.resize(kDimensionPointCount);
  e.attachment = 5;
  readEntityGroups(e, record, kDimensionFields);
  if (e.block.empty())
    throw std::runtime_error("DWG export cannot carry a DIMENSION without its block");
  return e;
}

Entity readWipeout(DxfRecordView record) {
  Entity e(EntityKind::kWipeout);
  e.points = {{}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
  e.second = {1.0, 1.0, 0.0};
  std::int32_t boundaryType = 2;
  for (const DxfGroup& g : record.groups) {
    if (g.code == 71)
      boundaryType = dxfIntegerValue(g);
    else
      readEntityGroup(e, g, kWipeoutFields);
  }
  checkPointCount(e.pixelClip.size(), record.type);
  // A rectangle given by two corners is written as the polygon it stands for.
  if (boundaryType == 1 && e.pixelClip.size() == 2) {
    const Point3 a = e.pixelClip[0];
    const Point3 b = e.pixelClip[1];
    e.pixelClip = {a, {b.x, a.y, 0.0}, b, {a.x, b.y, 0.0}};
  }
  return e;
}

}  // namespace

bool readCommonGroup(Entity& e, const DxfGroup& g) {
  return readGroupField<Entity>(e, g, kCommonFields);
}

Entity readDxfEntity(const DxfRecordTable& records, std::size_t& at) {
  const DxfRecordView record = records[at++];
  const std::string_view type = record.type;
  if (type == "LINE") return readPoints(record, EntityKind::kLine);
  if (type == "POINT") return readPoints(record, EntityKind::kPoint);
  if (type == "CIRCLE") return readPoints(record, EntityKind::kCircle);
  if (type == "ARC") return readPoints(record, EntityKind::kArc);
  if (type == "ELLIPSE") return readPoints(record, EntityKind::kEllipse);
  if (type == "RAY") return readPoints(record, EntityKind::kRay);
  if (type == "XLINE") return readPoints(record, EntityKind::kXLine);
  if (type == "LWPOLYLINE") return readLwPolyline(record);
  if (type == "SPLINE") return readSpline(record);
  if (type == "TEXT") return readText(record, EntityKind::kText);
  if (type == "ATTDEF") return readText(record, EntityKind::kAttributeDefinition);
  if (type == "MTEXT") return readMText(record);
  if (type == "SOLID") return readCorners(record, EntityKind::kSolid);
  if (type == "3DFACE") return readCorners(record, EntityKind::kFace3d);
  if (type == "HATCH") return readDxfHatch(record);
  if (type == "DIMENSION") return readDimension(record);
  if (type == "WIPEOUT") return readWipeout(record);
  if (type == "POLYLINE") {
    Entity e = readRecord(record, EntityKind::kPolyline2d, kPolylineFields);
    while (at < records.size() && records[at].type == "VERTEX") {
      checkPointCount(e.vertices.size() + e.faces.size() + 1, type);
      if (e.kind == EntityKind::kPolyfaceMesh && isPolyfaceFace(records[at])) {
        e.faces.push_back(readFace(records[at++]));
      } else {
        e.vertices.push_back(readVertex(records[at++]));
      }
    }
    if (at < records.size() && records[at].type == "SEQEND") ++at;
    return e;
  }
  if (type == "INSERT") {
    bool attributesFollow = false;
    Entity e = readInsert(record, attributesFollow);
    while (attributesFollow && at < records.size() && records[at].type == "ATTRIB") {
      e.attributes.push_back(readText(records[at++], EntityKind::kAttribute));
    }
    if (attributesFollow && at < records.size() && records[at].type == "SEQEND") ++at;
    return e;
  }
  throw std::runtime_error("DWG export cannot carry " + std::string(type) + " entities");
}

}  // namespace kv::dwg
