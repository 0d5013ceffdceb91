/*
 * Maps drawing points, which are the plane seen from above, back onto a tilted plane and then into
 * its object coordinates. The world step solves for the missing z and the object step projects the
 * result onto the object axes. Both divide by the normal's z, so callers check seenFromAbove
 * first.
 */
#include "dxf/writer/dxf_object_plane.h"

#include <cmath>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "dxf/writer/dxf_group_writer.h"

namespace kv {

namespace {

double dotProduct(const DxfVec3& a, const DxfVec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

DxfObjectPlane::DxfObjectPlane() : DxfObjectPlane({0.0, 0.0, 1.0}, 0.0, 0.0) {}

DxfObjectPlane::DxfObjectPlane(const DxfVec3& extrusion, double elevation, double thickness)
    : extrusion_(extrusion),
      axes_(dxfOcsAxes(extrusion)),
      elevation_(elevation),
      thickness_(thickness) {}

// Fields with an unexpected number of values are skipped, leaving the world plane's value for that
// part.
DxfObjectPlane DxfObjectPlane::of(const CadEntitySource* source) {
  if (!source || source->kind != CadSourceKind::kSpatialMetadata) return {};
  DxfVec3 extrusion{0.0, 0.0, 1.0};
  double elevation = 0.0;
  double thickness = 0.0;
  for (const SpatialSourceField& field : decodeCadSourceFields(source)) {
    const std::vector<double>& values = field.values;
    if (field.name == "Normal" && values.size() == 3) {
      extrusion = {values[0], values[1], values[2]};
    } else if (field.name == "Elevation" && values.size() == 1) {
      elevation = values[0];
    } else if (field.name == "Thickness" && values.size() == 1) {
      thickness = values[0];
    }
  }
  return {extrusion, elevation, thickness};
}

// Length does not matter, so (0, 0, 2) counts too, but (0, 0, -1) does not: its object axes are
// mirrored and it has to be written.
bool DxfObjectPlane::isWorldExtrusion() const {
  return extrusion_.x == 0.0 && extrusion_.y == 0.0 && extrusion_.z > 0.0;
}

bool DxfObjectPlane::seenFromAbove() const {
  // The drawing maps back into the plane by dividing by the normal's z.
  return std::fabs(axes_.n.z) > 1e-12;
}

DxfVec3 DxfObjectPlane::worldPoint(Vec2 drawing) const {
  // The plane holds the points whose distance along the unit normal is the elevation.
  const DxfVec3& n = axes_.n;
  // With normal (0, 0.6, 0.8) and elevation 8, the drawing point (0, 5) gets z = (8 - 3) / 0.8 =
  // 6.25.
  return {drawing.x, drawing.y, (elevation_ - n.x * drawing.x - n.y * drawing.y) / n.z};
}

// A direction is a difference of two points, so the elevation cancels out.
DxfVec3 DxfObjectPlane::worldDirection(Vec2 drawing) const {
  const DxfVec3& n = axes_.n;
  return {drawing.x, drawing.y, -(n.x * drawing.x + n.y * drawing.y) / n.z};
}

Vec2 DxfObjectPlane::objectPoint(Vec2 drawing) const {
  return dxfObjectComponents(axes_, worldPoint(drawing));
}

Vec2 DxfObjectPlane::objectDirection(Vec2 drawing) const {
  return dxfObjectComponents(axes_, worldDirection(drawing));
}

void DxfObjectPlane::writeThickness(std::ostream& out) const {
  if (thickness_ != 0.0) writeDxfReal(out, 39, thickness_);
}

// Writes the vector as read, not the unit normal; readers take (0, 0, 1) when the groups are
// absent.
void DxfObjectPlane::writeExtrusion(std::ostream& out) const {
  if (isWorldExtrusion()) return;
  writeDxfReal(out, 210, extrusion_.x);
  writeDxfReal(out, 220, extrusion_.y);
  writeDxfReal(out, 230, extrusion_.z);
}

// No origin is subtracted, since object coordinates share the world's origin. The part along the
// normal is dropped; for a point of the plane that is the elevation.
Vec2 dxfObjectComponents(const DxfOcsAxes& axes, const DxfVec3& world) {
  return {dotProduct(world, axes.ax), dotProduct(world, axes.ay)};
}

}  // namespace kv
