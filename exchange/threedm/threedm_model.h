// A 3DM model as the bridge hands it over: layers, instance definitions, objects with their
// attributes and geometry by class, and the views and named views with their cameras.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry/matrix4.h"
#include "core/geometry/vec3.h"

namespace kv {

// A NURBS curve in the library's form: order, control points with weights (1 when not rational)
// and order + count - 2 knots. An order of 0 means the curve has no NURBS form.
struct ThreeDmNurbsCurve {
  std::uint32_t order = 0;
  std::vector<Vec3> points;
  std::vector<double> weights;
  std::vector<double> knots;
};

// A curve: its closed flag, the points of the library's polyline test (empty when it is not a
// polyline), its domain and its NURBS form.
struct ThreeDmCurve {
  bool closed = false;
  std::vector<Vec3> polyline;
  double domainStart = 0.0;
  double domainEnd = 0.0;
  ThreeDmNurbsCurve nurbs;
};

// Hatch loops as the points of their polyline test; a loop that is not a polyline is empty.
struct ThreeDmHatch {
  std::vector<std::vector<Vec3>> loops;
};

struct ThreeDmPoint {
  Vec3 location;
};

// Faces hold four vertex indices; a triangle repeats its third.
struct ThreeDmMesh {
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 4>> faces;
};

// The edges of a brep as curves in edge order, and per face the first cached mesh the file
// holds for it (render, analysis or preview), none when it holds none.
struct ThreeDmBrep {
  std::vector<ThreeDmCurve> edges;
  std::vector<std::optional<ThreeDmMesh>> faceMeshes;
};
// The edges of the brep form of a geometry that is neither a brep nor a surface.
struct ThreeDmBrepForm {
  std::vector<ThreeDmCurve> edges;
};

// A NURBS surface; control point (u, v) sits at u * countV + v. orderU == 0: no NURBS form.
struct ThreeDmNurbsSurface {
  std::uint32_t orderU = 0;
  std::uint32_t orderV = 0;
  std::uint32_t countU = 0;
  std::uint32_t countV = 0;
  std::vector<Vec3> points;
  std::vector<double> weights;
  std::vector<double> knotsU;
  std::vector<double> knotsV;
  double domainU[2] = {0.0, 0.0};
  double domainV[2] = {0.0, 0.0};
  // Whether the surface (an extrusion, say) has a brep form, and that form's edges.
  bool hasBrepForm = false;
  std::vector<ThreeDmCurve> brepEdges;
};

struct ThreeDmPointCloud {
  std::vector<Vec3> points;
};

// A reference to an instance definition with its row-major 4 by 4 transform.
struct ThreeDmInstanceRef {
  std::string definitionId;
  Matrix4 xform{};
};

// Geometry of a class the import does not convert (annotations, lights, ...).
struct ThreeDmOtherGeometry {
  friend bool operator==(const ThreeDmOtherGeometry&, const ThreeDmOtherGeometry&) = default;
};

// std::monostate: the object has no geometry.
using ThreeDmGeometry =
    std::variant<std::monostate, ThreeDmCurve, ThreeDmHatch, ThreeDmPoint, ThreeDmBrep, ThreeDmMesh,
                 ThreeDmNurbsSurface, ThreeDmPointCloud, ThreeDmBrepForm, ThreeDmInstanceRef,
                 ThreeDmOtherGeometry>;

// Colour sources and object modes as the library numbers them.
inline constexpr std::uint8_t kThreeDmColorFromLayer = 0;
inline constexpr std::uint8_t kThreeDmColorFromObject = 1;
inline constexpr std::uint8_t kThreeDmModeNormal = 0;
inline constexpr std::uint8_t kThreeDmModeHidden = 1;

struct ThreeDmAttributes {
  std::int32_t layerIndex = 0;
  std::uint8_t colorSource = kThreeDmColorFromLayer;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t mode = kThreeDmModeNormal;
  bool instanceDefinitionObject = false;
};

struct ThreeDmObject {
  std::string id;
  ThreeDmAttributes attributes;
  ThreeDmGeometry geometry;
};

struct ThreeDmLayer {
  std::int32_t index = 0;
  std::string name;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool visible = true;
};

struct ThreeDmInstanceDefinition {
  std::string id;
  std::string name;
  std::vector<std::string> memberIds;
};

// A view's camera: location and frame (unit axes), projection, validity and frustum near.
struct ThreeDmViewport {
  std::string name;
  bool perspective = false;
  bool validCamera = true;
  Vec3 cameraLocation;
  Vec3 cameraX{1.0, 0.0, 0.0};
  Vec3 cameraY{0.0, 1.0, 0.0};
  Vec3 cameraZ{0.0, 0.0, 1.0};
  bool validFrustum = true;
  double frustumNear = 1.0;
};

// The library's number for millimetres as a model unit system.
inline constexpr std::int32_t kThreeDmUnitMillimeters = 2;

struct ThreeDmModel {
  std::string applicationName;
  std::int32_t unitSystem = 0;
  std::vector<ThreeDmLayer> layers;
  std::vector<ThreeDmInstanceDefinition> definitions;
  std::vector<ThreeDmObject> objects;
  std::vector<ThreeDmViewport> views;
  std::vector<ThreeDmViewport> namedViews;
};

// The library's text form of a component id: 36 characters, upper-case hexadecimal digits in
// groups 8-4-4-4-12. Empty when the text is not an id.
std::string uuidToString(std::string_view id);

}  // namespace kv
