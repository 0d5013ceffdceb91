// The records in which the geometry store keeps its entities, one type per entity kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cad_source/text_source_frame.h"
#include "core/curve/bulge_polyline.h"
#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"
#include "core/store/dimension_metadata.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "core/store/text_slant.h"
#include "core/text/mtext_top_left.h"

namespace kv {

struct Matrix3;

// The kind byte of a stored entity. kLegacyHatch is never created by the store; operations
// that meet it treat it as unknown.
enum class EntityKind : std::uint8_t {
  kAbsent = 0,
  kLine = 1,
  kPolyline = 2,
  kCurve = 3,
  kLegacyHatch = 4,
  kSurface = 5,
  kPoint = 6,
  kDimension = 7,
  kText = 8,
};

// Where a live id's record lies: its kind and its index in that kind's arena.
struct EntityRef {
  EntityKind kind = EntityKind::kAbsent;
  std::uint32_t index = 0;

  friend constexpr bool operator==(const EntityRef&, const EntityRef&) = default;
};

// One loop of a surface as a range of the shared point arena.
struct SurfaceLoopRef {
  std::uint32_t pointOffset = 0;
  std::uint32_t pointCount = 0;
};

struct LineRecord {
  std::uint64_t id = 0;
  Vec2 a;  // start; for a ray the base point
  Vec2 b;  // end; for a ray the direction, never shorter than 1e-15
  EntityStyle style;
  std::uint8_t alive = 1;
  // Set only by a ray source, which then stays attached and governs a and b.
  std::uint8_t isRay = 0;
};

struct PathRecord {
  std::uint64_t id = 0;
  EntityKind kind = EntityKind::kPolyline;  // kPolyline or kCurve
  std::uint32_t pointOffset = 0;
  std::uint32_t pointCount = 0;
  // The vertices the points were expanded from; empty for paths added from plain points.
  std::vector<PolylineVertex> vertices;
  std::optional<NurbsCurveData> spline;
  EntityStyle style;
  std::uint8_t closed = 0;
  std::uint8_t alive = 1;
};

struct PointRecord {
  std::uint64_t id = 0;
  Vec2 position;
  EntityStyle style;
  std::uint8_t alive = 1;
};

// Dimension types: 0 rotated, 1 aligned, 2 angular (two lines), 3 diameter, 4 radius.
inline constexpr std::uint8_t kDimensionRotated = 0;
inline constexpr std::uint8_t kDimensionAligned = 1;
inline constexpr std::uint8_t kDimensionAngular = 2;
inline constexpr std::uint8_t kDimensionDiameter = 3;
inline constexpr std::uint8_t kDimensionRadius = 4;
inline constexpr std::uint8_t kMaxDimensionType = 4;

struct DimensionRecord {
  std::uint64_t id = 0;
  Vec2 p1;
  Vec2 p2;
  Vec2 p3;
  EntityStyle style;
  std::uint8_t alive = 1;
  std::uint8_t dimensionType = kDimensionRotated;
  double angle = 0.0;  // radians
  std::string styleName;
  std::string textOverride;
  DimensionMetadata metadata;
  // The source's definition points (groups 10, 15, 16, 11) in drawing coordinates.
  std::array<Vec2, 4> sourcePoints{};
  std::uint8_t hasSourcePoints = 0;
};

struct TextRecord {
  std::uint64_t id = 0;
  Vec2 position;
  double height = 250.0;
  double rotation = 0.0;  // radians
  EntityStyle style;
  std::string text;  // UTF-8; lines separated by "\n"
  std::string font;
  std::uint8_t isMText = 0;
  double boxWidth = 0.0;
  double lineSpacing = 1.2;
  std::uint8_t alive = 1;
  TextSourceFrame sourceFrame;
  TextSlant slant;
  // Where an MTEXT's lines stand across its block: kTextLinesLeft, kTextLinesCentred or
  // kTextLinesRight. Its position stays the block's top-left corner.
  std::uint8_t lineAlignment = 0;
  // The row of the point an MTEXT's drawing placed it by (kTextRowTop, kTextRowMiddle or
  // kTextRowBottom): with the lines' alignment, the attachment point a save writes back.
  std::uint8_t attachmentRow = 0;

  // Maps the record in place: the position (quantised), the rotation by the image of the
  // baseline, the height by the image of the up direction, an MTEXT box width by the baseline
  // stretch, the width factor by the baseline's stretch against the up direction's. Directions
  // that collapse below 1e-18 leave their values as they were.
  void transform(const Matrix3& matrix);
};

struct SurfaceRecord {
  std::uint64_t id = 0;
  std::uint32_t loopOffset = 0;
  std::uint32_t loopCount = 0;
  EntityStyle style;
  SurfaceMaterial material;
  std::uint8_t alive = 1;
};

}  // namespace kv
