// Hidden wipeouts, half-line distance, text rectangles and dimension segments.
#include "commands/selection/internal/entity_shapes.h"

#include <algorithm>
#include <cmath>

#include "core/dimension/dimension_geometry.h"
#include "core/store/geometry_store.h"
#include "document/document.h"

namespace kv::selection_internal {
namespace {

// A direction this short (squared) has no direction.
constexpr double kMinRayDirectionSquared = 1e-30;
// Texts of no height still get a rectangle that can be hit.
constexpr double kMinTextHeight = 1e-6;
// Width of one character relative to the height, for texts without a stored width.
constexpr double kCharacterWidth = 0.72;

}  // namespace

bool isHiddenWipeout(const GeometryStore& store, std::uint64_t id) {
  const SurfaceMaterial* material = store.surfaceHatch(id);
  // An entity without a surface material is not hidden by this rule.
  return material != nullptr && material->kind == kMaterialHiddenWipeout;
}

// The parameter t counts lengths of direction, which need not be a unit vector, and clamping it at
// 0 stops the line at the base. With base (0,0) and direction (2,0), the point (6,3) gives t = 3
// and distance 3, while (-4,3) gives t = -2, is clamped to the base and measures 5.
double halfLineDistance(Vec2 point, Vec2 base, Vec2 direction) {
  const double len2 = lengthSquared(direction);
  if (len2 <= kMinRayDirectionSquared) return distance(point, base);
  const double t = std::max(dot(point - base, direction) / len2, 0.0);
  return distance(point, base + direction * t);
}

std::array<Vec2, 4> textRectangle(const TextRecord& text) {
  const double h = std::max(text.height, kMinTextHeight);
  // A stored width wins over the estimate. Otherwise three characters of height 2 give 0.72 x 2 x
  // 3 = 4.32, and an empty text counts as one character so that its rectangle keeps a width.
  const double w =
      text.boxWidth > 0.0
          ? text.boxWidth
          : kCharacterWidth * h * static_cast<double>(std::max<std::size_t>(text.text.size(), 1));
  const double c = std::cos(text.rotation);
  const double s = std::sin(text.rotation);
  const double x = text.position.x;
  const double y = text.position.y;
  // The height runs along (-s, c), the baseline direction turned a quarter counterclockwise. The
  // order is baseline start, baseline end, then the two upper corners back, so consecutive corners
  // are edges.
  return {Vec2{x, y}, Vec2{x + w * c, y + w * s}, Vec2{x + w * c - h * s, y + w * s + h * c},
          Vec2{x - h * s, y + h * c}};
}

// Validity is checked first because the tolerance could turn an inverted box into a real one: minX
// 1 and maxX 0 would accept x = 0.5 at tolerance 1.
bool growsOver(const Aabb2& box, double tolerance, Vec2 point) {
  return box.isValid() && point.x >= box.minX - tolerance && point.x <= box.maxX + tolerance &&
         point.y >= box.minY - tolerance && point.y <= box.maxY + tolerance;
}

std::vector<std::pair<Vec2, Vec2>> dimensionSegments(const GeometryStore& store, std::uint64_t id) {
  const std::optional<DimensionRecord> record = store.findDimension(id);
  if (!record) return {};
  std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  if (!geometry) return {};
  // The geometry is a local built for this call, so its segments can be moved out instead of
  // copied.
  return std::move(geometry->segments);
}

const BlockComponent* editedEntityComponent(const Document& document, std::uint64_t instanceId,
                                            std::uint64_t entityId) {
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  if (instance == nullptr) return nullptr;
  const BlockDefinition* definition = document.blocks.findDefinition(instance->definitionId);
  if (definition == nullptr) return nullptr;
  const auto found = std::find_if(definition->components.begin(), definition->components.end(),
                                  [entityId](const BlockComponent& component) {
                                    return component.kind == kBlockComponentEntity &&
                                           component.entityId == entityId;
                                  });
  // The pointer leads into the definition's own component list, so it must not be kept across a
  // change to that list. If several components show the entity, the first is returned.
  return found != definition->components.end() ? &*found : nullptr;
}

}  // namespace kv::selection_internal
