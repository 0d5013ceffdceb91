// The two sides of every sub-edge of the kernel's edges, classified by walking: along the left
// of each edge from probe to probe, and round the vertex into the next edge of its ring. Each
// step changes the parities of only the footprints whose edges it crosses, and each right probe
// differs from its left one by the walked edge and whatever else lies between them; a ray is
// cast only where a walk starts, or where doubles cannot decide a crossing. So every probe gets
// the class a ray gives it, at the cost of the few edges near each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compute/solar/footprint_union.h"

namespace kv {

class SideWalk {
 public:
  // The classifier, over the same edges, answers the rays.
  SideWalk(std::span<const BoundaryEdge> edges, std::span<const std::uint32_t> owners,
           std::size_t footprintCount, FootprintClassifier& classifier);

  // Starts on the edge. The probes that follow stand, in order along it, no more than half the
  // reach off it; nearby holds every edge whose box comes within the reach of the edge's box.
  void begin(std::uint32_t edge, std::span<const std::uint32_t> nearby, double reach);

  // The classes of the two probes of the next sub-edge, either side of its middle; false, with
  // the classes unset, when either probe lies within the tolerance of an edge.
  bool classifyPair(Vec2 left, Vec2 right, FootprintPointClass& leftClass,
                    FootprintPointClass& rightClass);

 private:
  // An edge near the one walked along, with the range of the projection onto it of its part
  // within the reach.
  struct Nearby {
    double first = 0.0;
    double last = 0.0;
    std::uint32_t edge = 0;
  };

  // Moves the walk to the point; its class, kOnBoundary (and the walk's parities lost) when it
  // touches an edge.
  FootprintPointClass stepTo(Vec2 point);
  // The class of the right probe across the walked edge from the walk's point, which stays.
  FootprintPointClass classifyAcross(Vec2 point);
  // Takes the nearby edges whose ranges may meet [low, high] into the active ones.
  void widen(double low, double high);
  double parameterOf(Vec2 point) const;
  // cross(direction_, point - origin_): the distance from the walked edge's line times its length.
  double offsetOf(Vec2 point) const;
  void toggle(std::uint32_t owner);
  void forgetParities();
  FootprintPointClass castRay(Vec2 point);

  std::span<const BoundaryEdge> edges_;
  std::span<const std::uint32_t> owners_;
  FootprintClassifier& classifier_;

  // The edge walked along: from origin_ to end_.
  std::uint32_t walked_ = 0;
  Vec2 origin_;
  Vec2 end_;
  Vec2 direction_;
  double inverseLengthSquared_ = 0.0;
  // Slack of a projection onto the edge, in its parameter: the tolerance and rounding.
  double margin_ = 0.0;
  // An offset beyond this is twice the tolerance off the edge's line: no rounding brings it
  // within the tolerance.
  double clearOffset_ = 0.0;
  std::vector<Nearby> nearby_;  // ascending by first
  std::size_t nextNearby_ = 0;
  std::vector<Nearby> active_;  // those whose range can still meet a step
  double activeLast_ = 0.0;     // the least last among them
  std::vector<std::uint32_t> across_;

  bool known_ = false;  // whether the parities at current_ are known
  Vec2 current_;
  double currentParameter_ = 0.0;
  double currentOffset_ = 0.0;
  std::vector<std::uint8_t> parity_;  // per footprint, at current_
  std::vector<std::uint32_t> raised_;
  std::size_t oddCount_ = 0;
};

}  // namespace kv
