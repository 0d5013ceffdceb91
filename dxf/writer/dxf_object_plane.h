// The plane an entity of the DXF export lies in, as its source drawing named it: the extrusion
// direction (groups 210 to 230, kept as read), the elevation along it (the z of the entity's
// object coordinates, group 30) and the thickness (group 39). The store keeps what the plane
// shows seen from above; that maps back into the plane unless the plane is seen edge-on.
#pragma once

#include <ostream>

#include "core/geometry/vec2.h"
#include "dxf/dxf_geometry.h"

namespace kv {

struct CadEntitySource;

class DxfObjectPlane {
 public:
  // The world plane at elevation 0.
  DxfObjectPlane();
  DxfObjectPlane(const DxfVec3& extrusion, double elevation, double thickness);
  // From the "Normal", "Elevation" and "Thickness" fields of a spatial-metadata source; the world
  // plane for a null source or one of another kind.
  static DxfObjectPlane of(const CadEntitySource* source);

  const DxfVec3& extrusion() const { return extrusion_; }
  const DxfOcsAxes& axes() const { return axes_; }
  double elevation() const { return elevation_; }
  double thickness() const { return thickness_; }
  // The extrusion is the world z axis.
  bool isWorldExtrusion() const;
  // The plane is not seen edge-on from above, so every point of the drawing has one in it.
  bool seenFromAbove() const;

  // The 3D point of the plane that a drawing point shows, and the same for a direction.
  DxfVec3 worldPoint(Vec2 drawing) const;
  DxfVec3 worldDirection(Vec2 drawing) const;
  // The object coordinates (x, y) of the point of the plane that a drawing point shows, and the
  // same for a direction.
  Vec2 objectPoint(Vec2 drawing) const;
  Vec2 objectDirection(Vec2 drawing) const;

  // Group 39 when there is a thickness; groups 210 to 230 unless the extrusion is the world z
  // axis.
  void writeThickness(std::ostream& out) const;
  void writeExtrusion(std::ostream& out) const;

 private:
  DxfVec3 extrusion_;
  DxfOcsAxes axes_;
  double elevation_ = 0.0;
  double thickness_ = 0.0;
};

// The 3D vector's components along the object axes x and y.
Vec2 dxfObjectComponents(const DxfOcsAxes& axes, const DxfVec3& world);

}  // namespace kv
