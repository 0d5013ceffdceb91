// The drawable pieces a staged DWG entity decodes into, in the entity's own coordinates, and
// the view of one placed piece that visits hand to their visitors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cad_source/text_source_frame.h"
#include "core/clip/clip_stack.h"
#include "core/curve/nurbs_curve.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"

namespace kv {

struct CadEntitySource;

enum class DwgPrimitiveKind : std::uint8_t {
  Segment = 0,
  Point = 1,
  Polyline = 2,
  Arc = 3,  // also a full circle
  Text = 4,
  Fill = 5,
  Ray = 6,
};

struct DwgSemanticPrimitive {
  DwgPrimitiveKind kind = DwgPrimitiveKind::Segment;
  std::uint8_t lane = 1;  // 1 linework, 0 general
  EntityStyle style;
  Vec2 firstPoint;   // segment start, point, arc centre, text anchor, ray base
  Vec2 secondPoint;  // segment end, ray second point
  std::vector<Vec2> points;
  bool closed = false;  // closed polyline; for an arc, a full circle
  double radius = 0.0;
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;    // always above startAngle
  std::string text;
  std::string fontReference;
  std::optional<NurbsCurveData> spline;
  double textHeight = 250.0;
  double textRotation = 0.0;  // radians
  double textWidth = 0.0;     // 0 or less: not given
  bool isMText = false;
  TextSourceFrame textMetrics;
  std::vector<std::vector<Vec2>> fillLoops;
  SurfaceMaterial material;
  std::shared_ptr<const CadEntitySource> source;

  DwgSemanticPrimitive() = default;
  DwgSemanticPrimitive(DwgSemanticPrimitive&&) noexcept = default;
  DwgSemanticPrimitive& operator=(DwgSemanticPrimitive&&) noexcept = default;
  ~DwgSemanticPrimitive() = default;
};

// One primitive of one staged entity placed in the world, valid during the visitor call only.
struct DwgSemanticLeafView {
  const DwgSemanticPrimitive* primitive = nullptr;
  AffineFunction2D transform;   // primitive coordinates to world
  Aabb2 bounds;                 // world box of the producing entity
  std::uint64_t reference = 0;  // (entityIndex + 1) with bit 63 set
  std::uint64_t entityIndex = 0;
  std::uint64_t instanceKey = 0;  // innermost INSERT cell; 0 in model space
  std::uint8_t lane = 0;
  std::uint64_t primitiveIndex = 0;
  const std::string* attributeText = nullptr;   // an attribute value replacing the text
  const ClipStackEntry* clipEntries = nullptr;  // outermost INSERT first
  std::uint64_t clipEntryCount = 0;
  std::uint64_t rootKey = 0;  // outermost (model-space) INSERT cell; 0 in model space
};

using DwgLeafVisitor = std::function<void(const DwgSemanticLeafView&)>;

// The general lane takes leaves of lane 0, the linework lane leaves of lane 1; either may be
// empty, and its leaves are then not delivered.
struct DwgVisibleLaneVisitors {
  DwgLeafVisitor general;
  DwgLeafVisitor linework;
};

// The key of one INSERT cell inside the cell parentKey; never 0.
std::uint64_t dwgInstanceKey(std::uint64_t parentKey, std::uint64_t insertIndex,
                             std::uint64_t column, std::uint64_t row);

}  // namespace kv
