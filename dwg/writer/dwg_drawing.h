// What the DWG writer writes: the drawing's tables, its blocks and their entities, in the
// units and meanings of a DXF file (text in UTF-8, lineweights in hundredths of a millimetre).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/store/entity_style.h"
#include "dwg/writer/dwg_bit_writer.h"

namespace kv::dwg {

struct Linetype {
  std::string name{};
  std::string description{};
  double patternLength = 0.0;
  std::vector<double> dashes{};  // positive dash, negative gap, 0 dot
};

struct Layer {
  std::string name{};
  std::int16_t color = 7;  // ACI 1..255
  bool off = false;
  bool frozen = false;
  bool locked = false;
  bool plotted = true;
  std::string linetype = "Continuous";
  std::int16_t lineweight = kLineweightDefault;
};

struct TextStyle {
  std::string name{};
  std::string font = "txt";
  std::string bigFont{};
  double fixedHeight = 0.0;
  double widthFactor = 1.0;
  double oblique = 0.0;
};

// A dimension style: the variables it sets by their DXF group codes; the others keep the values
// a new metric drawing has.
struct DimensionStyle {
  std::string name{};
  std::string postfix{};           // DIMPOST
  std::string alternatePostfix{};  // DIMAPOST
  std::string textStyle{};         // empty: "Standard"
  std::vector<std::pair<std::int16_t, double>> values{};
};

enum class EntityKind : std::uint8_t {
  kLine,
  kPoint,
  kCircle,
  kArc,
  kEllipse,
  kLwPolyline,
  kPolyline2d,
  kPolyline3d,
  kSpline,
  kText,
  kMText,
  kAttributeDefinition,
  kAttribute,
  kInsert,
  kSolid,
  kFace3d,
  kRay,
  kXLine,
  kHatch,
  kDimension,
  kWipeout,
  kPolyfaceMesh,
  kPolygonMesh,
};

// Dimension kinds by the low bits of their DXF flags.
enum class DimensionKind : std::uint8_t {
  kRotated = 0,
  kAligned = 1,
  kAngular = 2,
  kDiameter = 3,
  kRadius = 4,
  kAngular3Point = 5,
  kOrdinate = 6,
};

// The DXF definition points of a dimension, codes 10 to 16, at these indexes of Entity::points.
inline constexpr std::size_t kDimensionPointCount = 7;

// A clipping boundary kept in a SPATIAL_FILTER object: the polygon in the block's coordinates,
// the plane it lies in and the two transforms, each a 3x4 matrix row by row.
struct ClipBoundary {
  std::vector<Point3> polygon{};
  Point3 normal{0.0, 0.0, 1.0};
  Point3 origin{};
  bool displayed = true;
  bool frontClip = false;
  double frontDistance = 0.0;
  bool backClip = false;
  double backDistance = 0.0;
  std::vector<double> inverseBlockTransform{};  // 12 values, identity when empty
  std::vector<double> clipBoundTransform{};
};

// One vertex of a polyline: position, widths and the bulge of the segment that starts there.
struct Vertex {
  Point3 point{};
  double startWidth = 0.0;
  double endWidth = 0.0;
  double bulge = 0.0;
};

// One edge of a HATCH boundary path.
enum class HatchEdgeKind : std::uint8_t {
  kLine = 1,
  kCircularArc = 2,
  kEllipticArc = 3,
  kSpline = 4,
};

struct HatchEdge {
  HatchEdgeKind kind = HatchEdgeKind::kLine;
  // Line: its two ends. Arcs: the centre, and for an elliptic arc the end of its major axis
  // relative to the centre.
  Point3 first{};
  Point3 second{};
  double radius = 0.0;      // circular arc radius; elliptic arc minor to major ratio
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;
  bool counterClockwise = true;
  // Spline: degree, knots, control points and their weights (empty: not rational).
  std::int32_t degree = 3;
  bool periodic = false;
  std::vector<double> knots{};
  std::vector<Point3> controlPoints{};
  std::vector<double> weights{};
};

// One boundary path: a polyline (flag 2) with bulges, or a loop of edges.
struct HatchPath {
  std::int32_t flags = 1;  // 1 external, 2 polyline, 16 outermost
  std::vector<Vertex> vertices{};
  bool closed = true;
  std::vector<HatchEdge> edges{};
};

// One line family of a hatch pattern, in drawing units with the pattern's scale and angle applied.
struct HatchPatternLine {
  double angle = 0.0;  // radians
  Point3 base{};
  Point3 offset{};
  std::vector<double> dashes{};
};

// One entity. The fields a kind does not use keep their defaults.
struct Entity {
  explicit Entity(EntityKind entityKind = EntityKind::kLine) : kind(entityKind) {}

  EntityKind kind;
  std::string layer = "0";
  std::int16_t color = 256;  // ACI; 0 by block, 256 by layer
  std::string linetype{};    // empty or "BYLAYER": by layer
  double linetypeScale = 1.0;
  std::int16_t lineweight = kLineweightByLayer;
  bool invisible = false;
  Point3 normal{0.0, 0.0, 1.0};
  double thickness = 0.0;

  // LINE start/end, POINT position, CIRCLE/ARC/ELLIPSE centre, TEXT/MTEXT/INSERT insertion,
  // RAY/XLINE base point and direction, SOLID/3DFACE corners, SPLINE control points.
  std::vector<Point3> points{};
  // TEXT alignment point, ELLIPSE major axis end, MTEXT x-axis direction.
  Point3 second{};
  bool hasSecond = false;
  double radius = 0.0;      // CIRCLE, ARC; ELLIPSE axis ratio
  double startAngle = 0.0;  // ARC angles; ELLIPSE parameters
  double endAngle = 0.0;
  std::vector<Vertex> vertices{};  // LWPOLYLINE, POLYLINE
  bool closed = false;
  double constantWidth = 0.0;
  double elevation = 0.0;

  // TEXT, MTEXT, ATTDEF, ATTRIB.
  std::string text{};
  std::string style{};  // text style name
  double height = 0.0;
  double rotation = 0.0;  // radians; INSERT too
  double widthFactor = 1.0;
  double oblique = 0.0;
  std::int16_t horizontalAlignment = 0;
  std::int16_t verticalAlignment = 0;
  std::int16_t generation = 0;
  std::string tag{};
  std::string prompt{};
  std::uint8_t attributeFlags = 0;
  double referenceWidth = 0.0;  // MTEXT
  std::int16_t attachment = 1;
  std::int16_t drawingDirection = 1;
  double lineSpacing = 1.0;
  std::int16_t lineSpacingStyle = 1;

  // INSERT/MINSERT.
  std::string block{};
  Point3 scale{1.0, 1.0, 1.0};
  std::int16_t columns = 1;
  std::int16_t rows = 1;
  double columnSpacing = 0.0;
  double rowSpacing = 0.0;
  std::vector<Entity> attributes{};

  // SPLINE: degree, knots, weights (empty: not rational), closed and periodic; or, without
  // control points, the fit points with their tolerance and end tangents.
  std::int32_t degree = 3;
  std::vector<double> knots{};
  std::vector<double> weights{};
  bool periodic = false;
  std::vector<Point3> fitPoints{};
  double fitTolerance = 0.0;
  Point3 startTangent{};
  Point3 endTangent{};

  // INSERT: its clipping boundary, when it has one; shared, since few entities have one and every
  // entity pays for the field.
  std::shared_ptr<const ClipBoundary> clip{};

  // DIMENSION: kind and DXF flags, its block (`block`), dimension style, text override (`text`),
  // rotation (`rotation`), and what else the record keeps. `points` holds codes 10 to 16.
  DimensionKind dimensionKind = DimensionKind::kRotated;
  std::int16_t dimensionFlags = 0;
  std::string dimensionStyle{};
  double textRotation = 0.0;  // radians
  double horizontalDirection = 0.0;
  double extensionRotation = 0.0;
  double leaderLength = 0.0;
  double measurement = 0.0;

  // WIPEOUT: `points` holds the origin and the u and v pixel vectors, `second` the image size;
  // the clip polygon is in pixel coordinates.
  std::int16_t imageDisplay = 7;
  bool clipping = true;
  std::uint8_t brightness = 50;
  std::uint8_t contrast = 50;
  std::uint8_t fade = 0;
  std::vector<Point3> pixelClip{};

  // Polyface mesh: `vertices` hold the positions, faces their 1-based vertex indexes (negative
  // for an invisible edge, 0 for none). Polygon mesh: M by N vertices, surface kind, densities.
  std::vector<std::array<std::int16_t, 4>> faces{};
  std::int16_t meshFlags = 0;
  std::int16_t meshM = 0;
  std::int16_t meshN = 0;
  std::int16_t meshDensityM = 0;
  std::int16_t meshDensityN = 0;
  std::int16_t surfaceType = 0;

  // 3DFACE invisible edges.
  std::int16_t invisibleEdges = 0;

  // HATCH: pattern, boundary paths and seed points; its elevation is `elevation`.
  std::string patternName{};
  bool solidFill = false;
  std::int16_t hatchStyle = 0;
  std::int16_t patternType = 1;  // 0 user defined, 1 predefined, 2 custom
  double patternAngle = 0.0;     // radians
  double patternScale = 1.0;
  bool patternDouble = false;
  std::vector<HatchPatternLine> patternLines{};
  std::vector<HatchPath> paths{};
  std::vector<Point3> seeds{};
};

struct Block {
  std::string name{};
  Point3 base{};
  std::vector<Entity> entities{};
  // An external reference: the file it names, and whether it is overlaid rather than attached.
  bool externalReference = false;
  bool overlay = false;
  std::string referencePath{};
};

struct Drawing {
  std::vector<Linetype> linetypes{};              // beside ByLayer, ByBlock and Continuous
  std::vector<Layer> layers{};                    // layer "0" is added when missing
  std::vector<TextStyle> styles{};                // "Standard" is added when missing
  std::vector<DimensionStyle> dimensionStyles{};  // "Standard" is added when missing
  std::vector<Block> blocks{};
  std::vector<Entity> modelSpace{};
  std::vector<Entity> paperSpace{};
  double linetypeScale = 1.0;
  double entityLinetypeScale = 1.0;
  std::int16_t insertionUnits = 4;
  // How points are drawn ($PDMODE and $PDSIZE).
  std::int16_t pointMode = 0;
  double pointSize = 0.0;
};

}  // namespace kv::dwg
