// What the DWG writer writes: the drawing's tables, its blocks and their entities, in the
// units and meanings of a DXF file (text in UTF-8, lineweights in hundredths of a millimetre).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dwg/writer/dwg_bit_writer.h"

namespace kv::dwg {

// Lineweights as DXF writes them: a value in hundredths of a millimetre or one of these.
inline constexpr std::int16_t kLineweightByLayer = -1;
inline constexpr std::int16_t kLineweightByBlock = -2;
inline constexpr std::int16_t kLineweightDefault = -3;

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

  // SPLINE: degree, knots, weights (empty: not rational), closed and periodic.
  std::int32_t degree = 3;
  std::vector<double> knots{};
  std::vector<double> weights{};
  bool periodic = false;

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
};

struct Drawing {
  std::vector<Linetype> linetypes{};  // beside ByLayer, ByBlock and Continuous
  std::vector<Layer> layers{};        // layer "0" is added when missing
  std::vector<TextStyle> styles{};    // "Standard" is added when missing
  std::vector<Block> blocks{};
  std::vector<Entity> modelSpace{};
  std::vector<Entity> paperSpace{};
  double linetypeScale = 1.0;
  double entityLinetypeScale = 1.0;
  std::int16_t insertionUnits = 4;
};

}  // namespace kv::dwg
