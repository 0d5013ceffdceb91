#include "dwg/writer/internal/dxf_entity_reader.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/geometry/angles.h"
#include "core/text/cad_text.h"
#include "dwg/writer/internal/dxf_group_values.h"
#include "dwg/writer/internal/dxf_hatch_reader.h"

namespace kv::dwg {

bool readCommonGroup(Entity& e, const DxfGroup& g) {
  switch (g.code) {
    case 8:
      e.layer = std::string(g.value.view());
      return true;
    case 62:
      e.color = groupShort(g);
      return true;
    case 6:
      e.linetype = std::string(g.value.view());
      return true;
    case 48:
      e.linetypeScale = groupNumber(g);
      return true;
    case 370:
      e.lineweight = groupShort(g);
      return true;
    case 60:
      e.invisible = groupInteger(g) != 0;
      return true;
    case 39:
      e.thickness = groupNumber(g);
      return true;
    case 210:
      e.normal.x = groupNumber(g);
      return true;
    case 220:
      e.normal.y = groupNumber(g);
      return true;
    case 230:
      e.normal.z = groupNumber(g);
      return true;
    default:
      return false;
  }
}

namespace {

// A SPLINE or polyline larger than this is no drawing; refusing it bounds what one record costs.
constexpr std::size_t kMaxPointsPerEntity = 10'000'000;

Point3& pointSlot(Entity& e, std::size_t index) {
  if (e.points.size() <= index) e.points.resize(index + 1);
  return e.points[index];
}

void readTextGroup(Entity& e, const DxfGroup& g, bool attribute) {
  switch (g.code) {
    case 10:
    case 20:
    case 30:
      setAxis(pointSlot(e, 0), g.code, groupNumber(g));
      break;
    case 11:
    case 21:
    case 31:
      setAxis(e.second, g.code - 1, groupNumber(g));
      e.hasSecond = true;
      break;
    case 40:
      e.height = groupNumber(g);
      break;
    case 41:
      e.widthFactor = groupNumber(g);
      break;
    case 50:
      e.rotation = groupNumber(g) * kRadiansPerDegree;
      break;
    case 51:
      e.oblique = groupNumber(g) * kRadiansPerDegree;
      break;
    case 1:
      // A DWG string holds its control characters and carets as they are.
      e.text = decodeDxfCaretPairs(g.value.view());
      break;
    case 7:
      e.style = std::string(g.value.view());
      break;
    case 71:
      e.generation = groupShort(g);
      break;
    case 72:
      e.horizontalAlignment = groupShort(g);
      break;
    case 73:
      if (!attribute) e.verticalAlignment = groupShort(g);
      break;
    case 74:
      if (attribute) e.verticalAlignment = groupShort(g);
      break;
    case 2:
      e.tag = std::string(g.value.view());
      break;
    case 3:
      e.prompt = std::string(g.value.view());
      break;
    case 70:
      if (attribute) e.attributeFlags = static_cast<std::uint8_t>(groupInteger(g) & 0xFF);
      break;
    default:
      readCommonGroup(e, g);
  }
}

void checkPointCount(std::size_t count, std::string_view type) {
  if (count > kMaxPointsPerEntity)
    throw std::runtime_error("DWG export: " + std::string(type) + " has too many points");
}

Entity readLwPolyline(DxfRecordView record) {
  Entity e(EntityKind::kLwPolyline);
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 10:
        checkPointCount(e.vertices.size() + 1, record.type);
        e.vertices.emplace_back();
        e.vertices.back().point.x = groupNumber(g);
        break;
      case 20:
        if (!e.vertices.empty()) e.vertices.back().point.y = groupNumber(g);
        break;
      case 40:
        if (!e.vertices.empty()) e.vertices.back().startWidth = groupNumber(g);
        break;
      case 41:
        if (!e.vertices.empty()) e.vertices.back().endWidth = groupNumber(g);
        break;
      case 42:
        if (!e.vertices.empty()) e.vertices.back().bulge = groupNumber(g);
        break;
      case 43:
        e.constantWidth = groupNumber(g);
        break;
      case 38:
        e.elevation = groupNumber(g);
        break;
      case 70:
        e.closed = (groupInteger(g) & 1) != 0;
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  return e;
}

Entity readSpline(DxfRecordView record) {
  Entity e(EntityKind::kSpline);
  bool rational = false;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 70: {
        const std::int32_t flags = groupInteger(g);
        e.closed = (flags & 1) != 0;
        e.periodic = (flags & 2) != 0;
        rational = (flags & 4) != 0;
        break;
      }
      case 71:
        e.degree = groupInteger(g);
        break;
      case 40:
        checkPointCount(e.knots.size() + 1, record.type);
        e.knots.push_back(groupNumber(g));
        break;
      case 41:
        e.weights.push_back(groupNumber(g));
        break;
      case 10:
        checkPointCount(e.points.size() + 1, record.type);
        e.points.emplace_back();
        e.points.back().x = groupNumber(g);
        break;
      case 20:
        if (!e.points.empty()) e.points.back().y = groupNumber(g);
        break;
      case 30:
        if (!e.points.empty()) e.points.back().z = groupNumber(g);
        break;
      case 11:
        checkPointCount(e.fitPoints.size() + 1, record.type);
        e.fitPoints.emplace_back();
        e.fitPoints.back().x = groupNumber(g);
        break;
      case 21:
        if (!e.fitPoints.empty()) e.fitPoints.back().y = groupNumber(g);
        break;
      case 31:
        if (!e.fitPoints.empty()) e.fitPoints.back().z = groupNumber(g);
        break;
      case 12:
      case 22:
      case 32:
        setAxis(e.startTangent, g.code - 2, groupNumber(g));
        break;
      case 13:
      case 23:
      case 33:
        setAxis(e.endTangent, g.code - 3, groupNumber(g));
        break;
      case 44:
        e.fitTolerance = groupNumber(g);
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  // Control points define the curve when there are any; the fit points then only repeat it.
  if (!e.points.empty()) e.fitPoints.clear();
  if (e.points.empty() && e.fitPoints.empty())
    throw std::runtime_error("DWG export: SPLINE without control or fit points");
  if (!rational) e.weights.clear();
  return e;
}

Entity readMText(DxfRecordView record) {
  Entity e(EntityKind::kMText);
  std::string chunks;
  std::string last;
  double rotation = 0.0;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 10:
      case 20:
      case 30:
        setAxis(pointSlot(e, 0), g.code, groupNumber(g));
        break;
      case 11:
      case 21:
      case 31:
        setAxis(e.second, g.code - 1, groupNumber(g));
        e.hasSecond = true;
        break;
      case 40:
        e.height = groupNumber(g);
        break;
      case 41:
        e.referenceWidth = groupNumber(g);
        break;
      case 71:
        e.attachment = groupShort(g);
        break;
      case 72:
        e.drawingDirection = groupShort(g);
        break;
      case 73:
        e.lineSpacingStyle = groupShort(g);
        break;
      case 44:
        e.lineSpacing = groupNumber(g);
        break;
      case 50:
        rotation = groupNumber(g) * kRadiansPerDegree;
        break;
      case 3:
        chunks += g.value.view();
        break;
      case 1:
        last = std::string(g.value.view());
        break;
      case 7:
        e.style = std::string(g.value.view());
        break;
      default:
        readCommonGroup(e, g);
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
    switch (g.code) {
      case 2:
        e.block = std::string(g.value.view());
        break;
      case 10:
      case 20:
      case 30:
        setAxis(pointSlot(e, 0), g.code, groupNumber(g));
        break;
      case 41:
        e.scale.x = groupNumber(g);
        break;
      case 42:
        e.scale.y = groupNumber(g);
        break;
      case 43:
        e.scale.z = groupNumber(g);
        break;
      case 50:
        e.rotation = groupNumber(g) * kRadiansPerDegree;
        break;
      case 70:
        e.columns = groupShort(g);
        break;
      case 71:
        e.rows = groupShort(g);
        break;
      case 44:
        e.columnSpacing = groupNumber(g);
        break;
      case 45:
        e.rowSpacing = groupNumber(g);
        break;
      case 66:
        attributesFollow = groupInteger(g) != 0;
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  if (e.columns < 1) e.columns = 1;
  if (e.rows < 1) e.rows = 1;
  pointSlot(e, 0);
  return e;
}

Entity readPolylineHead(DxfRecordView record) {
  Entity e(EntityKind::kPolyline2d);
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 70: {
        const std::int32_t flags = groupInteger(g);
        e.closed = (flags & 1) != 0;
        e.meshFlags = static_cast<std::int16_t>(flags & 0xFF);
        if (flags & 8) e.kind = EntityKind::kPolyline3d;
        if (flags & 16) e.kind = EntityKind::kPolygonMesh;
        if (flags & 64) e.kind = EntityKind::kPolyfaceMesh;
        break;
      }
      case 30:
        e.elevation = groupNumber(g);
        break;
      case 40:
        e.constantWidth = groupNumber(g);
        break;
      case 71:
        e.meshM = groupShort(g);
        break;
      case 72:
        e.meshN = groupShort(g);
        break;
      case 73:
        e.meshDensityM = groupShort(g);
        break;
      case 74:
        e.meshDensityN = groupShort(g);
        break;
      case 75:
        e.surfaceType = groupShort(g);
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  return e;
}

// A VERTEX of a polyface mesh is a position (flags 64 and 128) or a face (128 alone) whose
// corners are the indexes of codes 71 to 74.
bool isPolyfaceFace(DxfRecordView record) {
  const std::optional<std::string_view> flags = findDxfGroup(record.groups, 70);
  const std::int32_t value = flags ? parseIntOr(*flags, 0) : 0;
  return (value & 128) != 0 && (value & 64) == 0;
}

std::array<std::int16_t, 4> readFace(DxfRecordView record) {
  std::array<std::int16_t, 4> corners{};
  for (const DxfGroup& g : record.groups)
    if (g.code >= 71 && g.code <= 74) corners[g.code - 71] = groupShort(g);
  return corners;
}

Vertex readVertex(DxfRecordView record) {
  Vertex v;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 10:
      case 20:
      case 30:
        setAxis(v.point, g.code, groupNumber(g));
        break;
      case 40:
        v.startWidth = groupNumber(g);
        break;
      case 41:
        v.endWidth = groupNumber(g);
        break;
      case 42:
        v.bulge = groupNumber(g);
        break;
      default:
        break;
    }
  }
  return v;
}

// Corner codes 10..13 (x), 20..23 (y), 30..33 (z).
Entity readCorners(DxfRecordView record, EntityKind kind) {
  Entity e(kind);
  e.points.resize(4);
  bool fourth = false;
  for (const DxfGroup& g : record.groups) {
    const std::int32_t family = g.code / 10;
    const std::int32_t corner = g.code % 10;
    if (family >= 1 && family <= 3 && corner <= 3) {
      Point3 shifted = e.points[corner];
      setAxis(shifted, family * 10, groupNumber(g));
      e.points[corner] = shifted;
      fourth = fourth || corner == 3;
    } else if (g.code == 70) {
      e.invisibleEdges = groupShort(g);
    } else {
      readCommonGroup(e, g);
    }
  }
  if (!fourth) e.points[3] = e.points[2];
  return e;
}

Entity readSimple(DxfRecordView record, EntityKind kind) {
  Entity e(kind);
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 10:
      case 20:
      case 30:
        setAxis(pointSlot(e, 0), g.code, groupNumber(g));
        break;
      case 11:
      case 21:
      case 31:
        if (kind == EntityKind::kEllipse) {
          setAxis(e.second, g.code - 1, groupNumber(g));
          e.hasSecond = true;
        } else {
          setAxis(pointSlot(e, 1), g.code - 1, groupNumber(g));
        }
        break;
      case 40:
        e.radius = groupNumber(g);
        break;
      case 41:
        e.startAngle = groupNumber(g);
        break;
      case 42:
        e.endAngle = groupNumber(g);
        break;
      case 50:
        e.startAngle = groupNumber(g) * kRadiansPerDegree;
        break;
      case 51:
        e.endAngle = groupNumber(g) * kRadiansPerDegree;
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  pointSlot(e, kind == EntityKind::kLine || kind == EntityKind::kRay || kind == EntityKind::kXLine
                   ? 1
                   : 0);
  if (kind == EntityKind::kEllipse && e.endAngle == 0.0 && e.startAngle == 0.0)
    e.endAngle = 2.0 * std::numbers::pi;
  return e;
}

// DIMENSION: its kind in the low bits of code 70, the definition points 10 to 16 and the block
// that draws it.
Entity readDimension(DxfRecordView record) {
  Entity e(EntityKind::kDimension);
  e.points.resize(kDimensionPointCount);
  e.attachment = 5;
  for (const DxfGroup& g : record.groups) {
    const std::int32_t family = g.code / 10;
    const std::int32_t index = g.code % 10;
    if (family >= 1 && family <= 3 && index <= 6) {
      setAxis(e.points[index], family * 10, groupNumber(g));
      continue;
    }
    switch (g.code) {
      case 70: {
        const std::int32_t flags = groupInteger(g);
        if ((flags & 7) > 6) throw std::runtime_error("DWG export: DIMENSION of an unknown kind");
        e.dimensionKind = static_cast<DimensionKind>(flags & 7);
        e.dimensionFlags = static_cast<std::int16_t>(flags & 0xF8);
        break;
      }
      case 2:
        e.block = std::string(g.value.view());
        break;
      case 3:
        e.dimensionStyle = std::string(g.value.view());
        break;
      case 1:
        e.text = std::string(g.value.view());
        break;
      case 40:
        e.leaderLength = groupNumber(g);
        break;
      case 41:
        e.lineSpacing = groupNumber(g);
        break;
      case 42:
        e.measurement = groupNumber(g);
        break;
      case 50:
        e.rotation = groupNumber(g) * kRadiansPerDegree;
        break;
      case 51:
        e.horizontalDirection = groupNumber(g) * kRadiansPerDegree;
        break;
      case 52:
        e.extensionRotation = groupNumber(g) * kRadiansPerDegree;
        break;
      case 53:
        e.textRotation = groupNumber(g) * kRadiansPerDegree;
        break;
      case 71:
        e.attachment = groupShort(g);
        break;
      case 72:
        e.lineSpacingStyle = groupShort(g);
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  if (e.block.empty())
    throw std::runtime_error("DWG export cannot carry a DIMENSION without its block");
  return e;
}

// WIPEOUT: the frame of an image without pixels; its clip polygon in pixel coordinates.
Entity readWipeout(DxfRecordView record) {
  Entity e(EntityKind::kWipeout);
  e.points = {{}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
  e.second = {1.0, 1.0, 0.0};
  std::int32_t boundaryType = 2;
  for (const DxfGroup& g : record.groups) {
    const std::int32_t family = g.code / 10;
    const std::int32_t index = g.code % 10;
    if (family >= 1 && family <= 3 && index <= 2) {
      setAxis(e.points[index], family * 10, groupNumber(g));
      continue;
    }
    switch (g.code) {
      case 13:
      case 23:
        setAxis(e.second, g.code - 3, groupNumber(g));
        break;
      case 14:
        checkPointCount(e.pixelClip.size() + 1, record.type);
        e.pixelClip.push_back({groupNumber(g), 0.0, 0.0});
        break;
      case 24:
        if (!e.pixelClip.empty()) e.pixelClip.back().y = groupNumber(g);
        break;
      case 70:
        e.imageDisplay = groupShort(g);
        break;
      case 71:
        boundaryType = groupInteger(g);
        break;
      case 280:
        e.clipping = groupInteger(g) != 0;
        break;
      case 281:
        e.brightness = static_cast<std::uint8_t>(groupInteger(g) & 0xFF);
        break;
      case 282:
        e.contrast = static_cast<std::uint8_t>(groupInteger(g) & 0xFF);
        break;
      case 283:
        e.fade = static_cast<std::uint8_t>(groupInteger(g) & 0xFF);
        break;
      case 290:
        if (groupInteger(g) != 0)
          throw std::runtime_error("DWG export cannot carry an inverted WIPEOUT clip in R2000");
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  // A rectangle given by two corners is written as the polygon it stands for.
  if (boundaryType == 1 && e.pixelClip.size() == 2) {
    const Point3 a = e.pixelClip[0];
    const Point3 b = e.pixelClip[1];
    e.pixelClip = {a, {b.x, a.y, 0.0}, b, {a.x, b.y, 0.0}};
  }
  return e;
}

}  // namespace

Entity readDxfEntity(const DxfRecordTable& records, std::size_t& at) {
  const DxfRecordView record = records[at++];
  const std::string_view type = record.type;
  if (type == "LINE") return readSimple(record, EntityKind::kLine);
  if (type == "POINT") return readSimple(record, EntityKind::kPoint);
  if (type == "CIRCLE") return readSimple(record, EntityKind::kCircle);
  if (type == "ARC") return readSimple(record, EntityKind::kArc);
  if (type == "ELLIPSE") return readSimple(record, EntityKind::kEllipse);
  if (type == "RAY") return readSimple(record, EntityKind::kRay);
  if (type == "XLINE") return readSimple(record, EntityKind::kXLine);
  if (type == "LWPOLYLINE") return readLwPolyline(record);
  if (type == "SPLINE") return readSpline(record);
  if (type == "MTEXT") return readMText(record);
  if (type == "SOLID") return readCorners(record, EntityKind::kSolid);
  if (type == "3DFACE") return readCorners(record, EntityKind::kFace3d);
  if (type == "HATCH") return readDxfHatch(record);
  if (type == "DIMENSION") return readDimension(record);
  if (type == "WIPEOUT") return readWipeout(record);
  if (type == "TEXT" || type == "ATTDEF") {
    const bool definition = type == "ATTDEF";
    Entity e(definition ? EntityKind::kAttributeDefinition : EntityKind::kText);
    for (const DxfGroup& g : record.groups)
      readTextGroup(e, g, definition);
    pointSlot(e, 0);
    return e;
  }
  if (type == "POLYLINE") {
    Entity e = readPolylineHead(record);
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
      Entity attribute(EntityKind::kAttribute);
      for (const DxfGroup& g : records[at].groups)
        readTextGroup(attribute, g, true);
      pointSlot(attribute, 0);
      e.attributes.push_back(std::move(attribute));
      ++at;
    }
    if (attributesFollow && at < records.size() && records[at].type == "SEQEND") ++at;
    return e;
  }
  throw std::runtime_error("DWG export cannot carry " + std::string(type) + " entities");
}

}  // namespace kv::dwg
