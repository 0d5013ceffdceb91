// Outer boundary or hole: the even-odd nesting of a surface loop among its siblings.
#include "core/command_geometry/hatch_loop_sign.h"

#include "core/command_geometry/polygon_area_properties.h"
#include "core/store/geometry_store.h"

namespace kv {

// Only the loop's first vertex is tested, so the answer holds for the whole loop as long as the
// loops do not cross each other.
std::optional<double> hatchLoopSign(const GeometryStore& store, std::uint64_t id,
                                    std::uint64_t loopIndex) {
  if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kSurface)) return std::nullopt;
  const std::uint32_t loopCount = store.surfaceLoopCount(id);
  if (loopIndex >= loopCount) return std::nullopt;
  const std::span<const Vec2> loop = store.surfaceLoopPoints(id, loopIndex);
  if (loop.size() < 3) return std::nullopt;
  const Vec2 probe = loop.front();
  int containing = 0;
  for (std::uint32_t other = 0; other < loopCount; ++other) {
    // The probe lies on this loop's own boundary, where the point test may go either way.
    if (other == loopIndex) continue;
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, other);
    if (points.size() > 2 && pointInPolygonEvenOdd(points, probe)) ++containing;
  }
  // An island within a hole has two loops around it, an even count, and is outer again.
  return containing % 2 == 1 ? -1.0 : 1.0;
}

}  // namespace kv
