// The shapes the entity hit tests share: hidden wipeouts, half-lines, text rectangles and the
// line segments of a dimension.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
class GeometryStore;
struct BlockComponent;
struct TextRecord;

namespace selection_internal {

// A surface of hatch kind 6: drawn as nothing and never hit.
bool isHiddenWipeout(const GeometryStore& store, std::uint64_t id);

// Distance to the half-line from base along direction; a direction of squared length at most
// 1e-30 is no direction, and the base is measured.
double halfLineDistance(Vec2 point, Vec2 base, Vec2 direction);

// The lower-left-based rectangle a text is picked and crossed by, corners in outline order.
std::array<Vec2, 4> textRectangle(const TextRecord& text);

// The closed box grown by the tolerance on every side holds the point.
bool growsOver(const Aabb2& box, double tolerance, Vec2 point);

// The line segments of a stored dimension; empty when the record is missing or its geometry
// cannot be built.
std::vector<std::pair<Vec2, Vec2>> dimensionSegments(const GeometryStore& store, std::uint64_t id);

// The entity component showing the entity in the definition of the instance; null when none.
const BlockComponent* editedEntityComponent(const Document& document, std::uint64_t instanceId,
                                            std::uint64_t entityId);

}  // namespace selection_internal
}  // namespace kv
