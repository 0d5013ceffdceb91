// The running best of a click that picks one entity for a command: entities are offered with
// their distance from the click, or with the chain of points they are measured to.
#pragma once

#include <cstdint>
#include <span>

#include "core/geometry/vec2.h"

namespace kv::ui {

// Starts with the tolerance as its best distance and no entity. An entity becomes the pick only
// when strictly nearer than the best so far, so one exactly the tolerance away is never picked;
// at an equal distance the lower id wins, whatever the order of the offers.
class CanvasPickVisitor {
 public:
  CanvasPickVisitor(Vec2 point, double tolerance) : point_(point), best_(tolerance) {}

  // Whether an entity at this distance would become the pick.
  bool improves(std::uint64_t id, double distance) const;
  // True when the entity became the pick.
  bool visitDistance(std::uint64_t id, double distance);
  // Measured to the chain of points, closed back to the first point when asked and longer than
  // two points; a segment of squared length below 1e-18 counts as its first point, and fewer
  // than two points are never hit.
  bool visitPoints(std::uint64_t id, std::span<const Vec2> points, bool closed);

  Vec2 point() const { return point_; }
  double bestDistance() const { return best_; }
  // 0 while nothing was picked.
  std::uint64_t result() const { return result_; }

 private:
  Vec2 point_;
  double best_;
  std::uint64_t result_ = 0;
};

}  // namespace kv::ui
