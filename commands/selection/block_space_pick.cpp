// Block-space pick distances and the distance to a wide polyline's stroke.
#include "commands/selection/block_space_pick.h"

#include <algorithm>
#include <limits>

#include "commands/selection/entity_pick.h"
#include "core/geometry/segment_distance.h"
#include "core/polygon/stroke_outline.h"
#include "core/store/entity_records.h"

namespace kv {
namespace {

// Cross products within this of 0 put the point on a quadrilateral's edge, which is inside.
constexpr double kOnStrokeEdge = 1e-10;

}  // namespace

double blockSpacePickDistance(Document& document, std::uint64_t id,
                              const AffineFunction2D& placement, Vec2 point, double tolerance) {
  // Without a clip stack the placed pick is exactly the block-space rule.
  return placedEntityPickDistance(document, id, point, tolerance, placement, nullptr);
}

double widePolylineDistance(const PathRecord& path, Vec2 point, const AffineFunction2D& placement) {
  double result = std::numeric_limits<double>::infinity();
  if (!polylineHasWidth(path.vertices)) return result;
  const StrokeOutline outline = buildPolylineStrokeOutline(path.vertices, path.closed != 0);
  for (const std::array<Vec2, 4>& quad : outline.quads) {
    std::array<Vec2, 4> placed;
    for (std::size_t i = 0; i < 4; ++i)
      placed[i] = placement.apply(quad[i]);
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec2 edge = placed[(i + 1) % 4] - placed[i];
      const Vec2 toPoint = point - placed[i];
      const double c = edge.x * toPoint.y - edge.y * toPoint.x;
      positive = positive || c > kOnStrokeEdge;
      negative = negative || c < -kOnStrokeEdge;
    }
    if (!(positive && negative)) return 0.0;
    for (std::size_t i = 0; i < 4; ++i)
      result = std::min(result, distanceToSegment(point, placed[i], placed[(i + 1) % 4]));
  }
  for (const std::array<Vec2, 2>& line : outline.lines) {
    result = std::min(result,
                      distanceToSegment(point, placement.apply(line[0]), placement.apply(line[1])));
  }
  return result;
}

}  // namespace kv
