#include "dwg/writer/internal/dxf_entity_reader.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "dxf/dxf_numbers.h"

namespace kv::dwg {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A SPLINE or polyline larger than this is no drawing; refusing it bounds what one record costs.
constexpr std::size_t kMaxPointsPerEntity = 10'000'000;

double number(const DxfGroup& group) {
  return parseFiniteDxfNumberOr(group.value.view(), group.code, 0.0);
}

std::int32_t integer(const DxfGroup& group) {
  return parseIntOr(group.value.view(), 0);
}

std::int16_t shortValue(const DxfGroup& group) {
  const std::int32_t value = integer(group);
  return static_cast<std::int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Sets one axis of a point from a code of the 10..18, 20..28, 30..38 families.
void setAxis(Point3& p, std::int32_t code, double value) {
  if (code / 10 == 1) p.x = value;
  if (code / 10 == 2) p.y = value;
  if (code / 10 == 3) p.z = value;
}

// The groups every entity shares; true when the group was one of them.
bool readCommonGroup(Entity& e, const DxfGroup& g) {
  switch (g.code) {
    case 8:
      e.layer = std::string(g.value.view());
      return true;
    case 62:
      e.color = shortValue(g);
      return true;
    case 6:
      e.linetype = std::string(g.value.view());
      return true;
    case 48:
      e.linetypeScale = number(g);
      return true;
    case 370:
      e.lineweight = shortValue(g);
      return true;
    case 60:
      e.invisible = integer(g) != 0;
      return true;
    case 39:
      e.thickness = number(g);
      return true;
    case 210:
      e.normal.x = number(g);
      return true;
    case 220:
      e.normal.y = number(g);
      return true;
    case 230:
      e.normal.z = number(g);
      return true;
    default:
      return false;
  }
}

Point3& pointSlot(Entity& e, std::size_t index) {
  if (e.points.size() <= index) e.points.resize(index + 1);
  return e.points[index];
}

void readTextGroup(Entity& e, const DxfGroup& g, bool attribute) {
  switch (g.code) {
    case 10:
    case 20:
    case 30:
      setAxis(pointSlot(e, 0), g.code, number(g));
      break;
    case 11:
    case 21:
    case 31:
      setAxis(e.second, g.code - 1, number(g));
      e.hasSecond = true;
      break;
    case 40:
      e.height = number(g);
      break;
    case 41:
      e.widthFactor = number(g);
      break;
    case 50:
      e.rotation = number(g) * kRadiansPerDegree;
      break;
    case 51:
      e.oblique = number(g) * kRadiansPerDegree;
      break;
    case 1:
      e.text = std::string(g.value.view());
      break;
    case 7:
      e.style = std::string(g.value.view());
      break;
    case 71:
      e.generation = shortValue(g);
      break;
    case 72:
      e.horizontalAlignment = shortValue(g);
      break;
    case 73:
      if (!attribute) e.verticalAlignment = shortValue(g);
      break;
    case 74:
      if (attribute) e.verticalAlignment = shortValue(g);
      break;
    case 2:
      e.tag = std::string(g.value.view());
      break;
    case 3:
      e.prompt = std::string(g.value.view());
      break;
    case 70:
      if (attribute) e.attributeFlags = static_cast<std::uint8_t>(integer(g) & 0xFF);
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
        e.vertices.back().point.x = number(g);
        break;
      case 20:
        if (!e.vertices.empty()) e.vertices.back().point.y = number(g);
        break;
      case 40:
        if (!e.vertices.empty()) e.vertices.back().startWidth = number(g);
        break;
      case 41:
        if (!e.vertices.empty()) e.vertices.back().endWidth = number(g);
        break;
      case 42:
        if (!e.vertices.empty()) e.vertices.back().bulge = number(g);
        break;
      case 43:
        e.constantWidth = number(g);
        break;
      case 38:
        e.elevation = number(g);
        break;
      case 70:
        e.closed = (integer(g) & 1) != 0;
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
  std::size_t fitPoints = 0;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 70: {
        const std::int32_t flags = integer(g);
        e.closed = (flags & 1) != 0;
        e.periodic = (flags & 2) != 0;
        rational = (flags & 4) != 0;
        break;
      }
      case 71:
        e.degree = integer(g);
        break;
      case 40:
        checkPointCount(e.knots.size() + 1, record.type);
        e.knots.push_back(number(g));
        break;
      case 41:
        e.weights.push_back(number(g));
        break;
      case 10:
        checkPointCount(e.points.size() + 1, record.type);
        e.points.emplace_back();
        e.points.back().x = number(g);
        break;
      case 20:
        if (!e.points.empty()) e.points.back().y = number(g);
        break;
      case 30:
        if (!e.points.empty()) e.points.back().z = number(g);
        break;
      case 11:
        ++fitPoints;
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  if (e.points.empty() && fitPoints != 0)
    throw std::runtime_error("DWG export cannot carry a SPLINE defined by fit points only");
  if (e.points.empty()) throw std::runtime_error("DWG export: SPLINE without control points");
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
        setAxis(pointSlot(e, 0), g.code, number(g));
        break;
      case 11:
      case 21:
      case 31:
        setAxis(e.second, g.code - 1, number(g));
        e.hasSecond = true;
        break;
      case 40:
        e.height = number(g);
        break;
      case 41:
        e.referenceWidth = number(g);
        break;
      case 71:
        e.attachment = shortValue(g);
        break;
      case 72:
        e.drawingDirection = shortValue(g);
        break;
      case 73:
        e.lineSpacingStyle = shortValue(g);
        break;
      case 44:
        e.lineSpacing = number(g);
        break;
      case 50:
        rotation = number(g) * kRadiansPerDegree;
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
  e.text = chunks + last;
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
        setAxis(pointSlot(e, 0), g.code, number(g));
        break;
      case 41:
        e.scale.x = number(g);
        break;
      case 42:
        e.scale.y = number(g);
        break;
      case 43:
        e.scale.z = number(g);
        break;
      case 50:
        e.rotation = number(g) * kRadiansPerDegree;
        break;
      case 70:
        e.columns = shortValue(g);
        break;
      case 71:
        e.rows = shortValue(g);
        break;
      case 44:
        e.columnSpacing = number(g);
        break;
      case 45:
        e.rowSpacing = number(g);
        break;
      case 66:
        attributesFollow = integer(g) != 0;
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
        const std::int32_t flags = integer(g);
        if (flags & (16 | 64))
          throw std::runtime_error("DWG export cannot carry polyface or mesh POLYLINE entities");
        e.closed = (flags & 1) != 0;
        if (flags & 8) e.kind = EntityKind::kPolyline3d;
        break;
      }
      case 30:
        e.elevation = number(g);
        break;
      case 40:
        e.constantWidth = number(g);
        break;
      default:
        readCommonGroup(e, g);
    }
  }
  return e;
}

Vertex readVertex(DxfRecordView record) {
  Vertex v;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 10:
      case 20:
      case 30:
        setAxis(v.point, g.code, number(g));
        break;
      case 40:
        v.startWidth = number(g);
        break;
      case 41:
        v.endWidth = number(g);
        break;
      case 42:
        v.bulge = number(g);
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
      setAxis(shifted, family * 10, number(g));
      e.points[corner] = shifted;
      fourth = fourth || corner == 3;
    } else if (g.code == 70) {
      e.invisibleEdges = shortValue(g);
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
        setAxis(pointSlot(e, 0), g.code, number(g));
        break;
      case 11:
      case 21:
      case 31:
        if (kind == EntityKind::kEllipse) {
          setAxis(e.second, g.code - 1, number(g));
          e.hasSecond = true;
        } else {
          setAxis(pointSlot(e, 1), g.code - 1, number(g));
        }
        break;
      case 40:
        e.radius = number(g);
        break;
      case 41:
        e.startAngle = number(g);
        break;
      case 42:
        e.endAngle = number(g);
        break;
      case 50:
        e.startAngle = number(g) * kRadiansPerDegree;
        break;
      case 51:
        e.endAngle = number(g) * kRadiansPerDegree;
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

}  // namespace

bool isCarriedDxfEntityType(std::string_view type) {
  for (const std::string_view carried :
       {"LINE", "POINT", "CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "SPLINE", "TEXT",
        "MTEXT", "ATTDEF", "INSERT", "SOLID", "3DFACE", "RAY", "XLINE"})
    if (type == carried) return true;
  return false;
}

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
      checkPointCount(e.vertices.size() + 1, type);
      e.vertices.push_back(readVertex(records[at++]));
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
