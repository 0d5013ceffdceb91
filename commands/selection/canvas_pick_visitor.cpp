/*
 * Finds the nearest entity to a click by reducing each offer to one distance, which visitDistance
 * compares with the best so far, updating distance and id together.
 */
#include "commands/selection/canvas_pick_visitor.h"

#include <algorithm>
#include <limits>

#include "core/geometry/segment_distance.h"

namespace kv::ui {

bool CanvasPickVisitor::improves(std::uint64_t id, double distance) const {
  // Until something is picked result_ is 0, which disables the tie rule: with tolerance 5, an
  // offer at 5 fails.
  return distance < best_ || (distance == best_ && result_ != 0 && id < result_);
}

bool CanvasPickVisitor::visitDistance(std::uint64_t id, double distance) {
  if (!improves(id, distance)) return false;
  best_ = distance;
  result_ = id;
  return true;
}

bool CanvasPickVisitor::visitPoints(std::uint64_t id, std::span<const Vec2> points, bool closed) {
  const std::size_t n = points.size();
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < n; ++i)
    nearest = std::min(nearest, pointSegmentDistance(point_, points[i - 1], points[i]));
  // With two points the closing segment would only repeat the first.
  if (closed && n > 2)
    nearest = std::min(nearest, pointSegmentDistance(point_, points[n - 1], points[0]));
  return visitDistance(id, nearest);
}

}  // namespace kv::ui
