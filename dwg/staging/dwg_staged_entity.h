// One staged entity: a single record for every entity kind of a staging file, each kind
// using its own fields and leaving the others at their defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"
#include "core/store/dimension_metadata.h"
#include "dwg/staging/dwg_staged_records.h"

namespace kv {

struct CadEntitySource;

// The type byte of a staged entity.
enum class DwgStagedType : std::uint8_t {
  Line = 1,
  Point = 2,
  Circle = 3,
  Arc = 4,
  Polyline = 5,
  Text = 6,
  MText = 7,
  Insert = 8,
  MLine = 9,
  Hatch = 10,
  Viewport = 11,
  Dimension = 12,
  Solid = 13,
  Wipeout = 14,
  Image = 15,
};

struct DwgStagedPatternLine {
  double angle = 0.0;  // radians
  Vec2 basePoint;
  Vec2 offset;
  std::vector<double> dashLengths;
};

struct DwgStagedEntity {
  // Common to every kind.
  std::uint8_t type = 1;
  std::uint32_t layerIndex = 0;
  std::uint32_t colour = 0xFFFFFF;  // 0x00RRGGBB, used when colourByLayer is false
  bool colourByLayer = true;
  bool linetypeByLayer = true;
  std::uint16_t linetypeCode = 0;
  double linetypeScale = 1.0;
  std::int32_t ownerDefinition = -1;  // negative: not inside a definition
  std::string handle;
  std::uint64_t numericHandle = 0;  // 0: none; also the draw-order key
  bool closed = false;
  // Kept, but marked invisible by the drawing; on an INSERT it hides everything placed.
  bool invisible = false;
  std::shared_ptr<const CadEntitySource> source;

  // Geometry.
  Vec2 firstPoint;
  Vec2 secondPoint;
  Vec2 thirdPoint;
  double radius = 0.0;
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;
  std::vector<Vec2> vertices;
  std::vector<double> bulges;  // one per vertex
  std::optional<NurbsCurveData> spline;
  std::vector<std::vector<Vec2>> paths;

  // Text: TEXT and MTEXT, and the attribute definitions among them.
  std::string text;
  std::string font;
  std::string attributeTag;
  bool attributeDefinition = false;
  // An attribute definition whose values new inserts start invisible with.
  bool attributeValuesHidden = false;
  double height = 250.0;  // also the VIEWPORT height
  double rotation = 0.0;  // radians; also the DIMENSION rotation
  double width = 0.0;     // also the VIEWPORT width

  // INSERT.
  std::int32_t definitionIndex = -1;
  std::int32_t dynamicRoot = -1;
  double scaleX = 1.0;
  double scaleY = 1.0;
  Vec2 axisX{1.0, 0.0};
  Vec2 axisY{0.0, 1.0};
  std::int32_t columns = 1;
  std::int32_t rows = 1;
  double columnSpacing = 0.0;
  double rowSpacing = 0.0;
  XclipBoundary clip;  // state 0: no clip
  std::vector<DwgStagedAttribute> attributes;

  // HATCH.
  std::string patternName;
  bool solid = false;
  double patternScale = 1.0;
  double patternAngle = 0.0;
  std::vector<DwgStagedPatternLine> patternLines;

  // WIPEOUT.
  bool frameShown = false;

  // VIEWPORT.
  Vec2 viewPointA;
  Vec2 viewPointB;
  double viewValueA = 0.0;
  double viewValueB = 0.0;
  double viewportExtension[4] = {0.0, 0.0, 0.0, 1.0};
  bool viewportOn = true;
  std::int32_t viewportId = 0;
  std::int32_t viewportStatus = 1;
  Vec2 viewportPoints[3] = {{0.0, 0.0}, {10.0, 10.0}, {10.0, 10.0}};
  std::int32_t viewportStatusFlags = 0;
  std::uint8_t renderMode = 0;
  std::vector<std::string> frozenLayers;
  std::string viewportTrailer;

  // DIMENSION.
  std::uint8_t dimensionKind = 1;  // 0 rotated, 1 aligned, 2 angular, 3 diameter, 4 radial
  std::string dimensionStyle = "Standard";
  std::string textOverride;
  DimensionMetadata dimension;
};

inline bool isType(const DwgStagedEntity& entity, DwgStagedType type) {
  return entity.type == static_cast<std::uint8_t>(type);
}

}  // namespace kv
