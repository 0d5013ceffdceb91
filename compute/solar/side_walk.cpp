// The walk along the edges: the edges near each one gathered once, then per step only those whose
// projection meets the step's, each tested for crossing it.
#include "compute/solar/side_walk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// An orientation of doubles within this share of its terms' magnitudes may have the wrong sign:
// each term carries a few roundings of eps (2.2e-16) at most.
constexpr double kOrientationSlack = 1e-14;
// The slack of a projection onto the walked edge, beyond the tolerance, in its parameter.
constexpr double kParameterSlack = 1e-12;
// The sum of two unit left normals shorter than this (a turn within 6 degrees of straight back)
// gives no bisector worth stepping to.
constexpr double kLeastBisectorSquared = 0.01;

// The sign of cross(b - a, c - a), or 0 where doubles cannot be sure of it.
int orientation(Vec2 a, Vec2 b, Vec2 c) {
  const double left = (b.x - a.x) * (c.y - a.y);
  const double right = (b.y - a.y) * (c.x - a.x);
  const double bound = kOrientationSlack * (std::fabs(left) + std::fabs(right));
  const double det = left - right;
  if (det > bound) return 1;
  if (det < -bound) return -1;
  return 0;
}

enum class Crossing : std::uint8_t { kNo, kYes, kUnsure };

// Whether the step from p to q crosses the edge. Both ends of the step lie farther than the
// tolerance from the edge; a vertex near the step, or a step along the edge, is unsure.
Crossing stepCrosses(Vec2 p, Vec2 q, const BoundaryEdge& edge) {
  const Vec2 a{edge.x1, edge.y1};
  const Vec2 b{edge.x2, edge.y2};
  const int sideA = orientation(p, q, a);
  const int sideB = orientation(p, q, b);
  if (sideA == sideB && sideA != 0) return Crossing::kNo;
  const int sideP = orientation(a, b, p);
  const int sideQ = orientation(a, b, q);
  if (sideP == sideQ && sideP != 0) return Crossing::kNo;
  if (sideA == 0 || sideB == 0 || sideP == 0 || sideQ == 0) return Crossing::kUnsure;
  return Crossing::kYes;
}

Vec2 leftOf(Vec2 direction) {
  return {-direction.y, direction.x};
}

FootprintPointClass classOf(std::size_t oddCount) {
  return oddCount > 0 ? FootprintPointClass::kInside : FootprintPointClass::kOutside;
}

}  // namespace

SideWalk::SideWalk(std::span<const BoundaryEdge> edges, std::span<const std::uint32_t> owners,
                   std::size_t footprintCount, FootprintClassifier& classifier)
    : edges_(edges), owners_(owners), classifier_(classifier), parity_(footprintCount, 0) {}

double SideWalk::parameterOf(Vec2 point) const {
  return dot(point - origin_, direction_) * inverseLengthSquared_;
}

double SideWalk::offsetOf(Vec2 point) const {
  return cross(direction_, point - origin_);
}

void SideWalk::begin(std::uint32_t edge, std::span<const std::uint32_t> nearby, double reach) {
  const BoundaryEdge& walked = edges_[edge];
  const Vec2 start{walked.x1, walked.y1};
  // When the edge goes on from the end of the one before, the parities come along round the
  // vertex: to a point near it on the left of the edge before, then to the point on the
  // bisector of the two left sides, which keeps the step off the vertex itself. Both stand
  // within half the reach of the vertex, so this edge's nearby edges hold every edge the second
  // step, and the one from there to its first probe, can cross.
  const double corner = reach / 4.0;
  const bool follows = known_ && end_.x == start.x && end_.y == start.y;
  Vec2 bisector;
  if (follows) {
    const Vec2 along = normalized(direction_);
    const Vec2 nearEnd = start - along * corner + leftOf(along) * corner;
    if (parameterOf(nearEnd) > currentParameter_) stepTo(nearEnd);
    bisector = leftOf(along) + leftOf(normalized(Vec2{walked.x2, walked.y2} - start));
  }
  // An edge that turns straight back has no bisector to step to.
  const bool turns = follows && lengthSquared(bisector) > kLeastBisectorSquared;
  walked_ = edge;
  origin_ = start;
  end_ = {walked.x2, walked.y2};
  direction_ = end_ - origin_;
  inverseLengthSquared_ = 1.0 / lengthSquared(direction_);
  const double inverseLength = std::sqrt(inverseLengthSquared_);
  margin_ = 2.0 * classifier_.tolerance() * inverseLength + kParameterSlack;
  nearby_.clear();
  for (const std::uint32_t index : nearby) {
    const BoundaryEdge& e = edges_[index];
    const Vec2 a{e.x1, e.y1};
    const Vec2 b{e.x2, e.y2};
    // The part within the reach of the walked edge's line; probes and steps stay within about
    // half of it, so the roundings of the clip cannot leave out a part they meet.
    const double offA = cross(direction_, a - origin_) * inverseLength;
    const double offB = cross(direction_, b - origin_) * inverseLength;
    double from = 0.0;
    double to = 1.0;
    if (std::fabs(offA) > reach || std::fabs(offB) > reach) {
      if (offA == offB) continue;
      const double lowT = (-reach - offA) / (offB - offA);
      const double highT = (reach - offA) / (offB - offA);
      from = std::max(from, std::min(lowT, highT));
      to = std::min(to, std::max(lowT, highT));
      if (from > to) continue;
    }
    const double first = parameterOf(a + (b - a) * from);
    const double last = parameterOf(a + (b - a) * to);
    nearby_.push_back({std::min(first, last), std::max(first, last), index});
  }
  std::sort(nearby_.begin(), nearby_.end(),
            [](const Nearby& a, const Nearby& b) { return a.first < b.first; });
  nextNearby_ = 0;
  active_.clear();
  activeLast_ = std::numeric_limits<double>::infinity();
  clearOffset_ = 2.0 * classifier_.tolerance() / inverseLength;
  if (turns && known_) {
    currentParameter_ = parameterOf(current_);
    currentOffset_ = offsetOf(current_);
    stepTo(start + normalized(bisector) * corner);
    return;
  }
  known_ = false;
  forgetParities();
}

void SideWalk::widen(double low, double high) {
  while (nextNearby_ < nearby_.size() && nearby_[nextNearby_].first <= high) {
    active_.push_back(nearby_[nextNearby_++]);
    activeLast_ = std::min(activeLast_, active_.back().last);
  }
  // The walk goes on along the edge, so a range behind this one stays behind every later one.
  if (activeLast_ >= low - margin_) return;
  std::erase_if(active_, [&](const Nearby& n) { return n.last < low - margin_; });
  activeLast_ = std::numeric_limits<double>::infinity();
  for (const Nearby& n : active_)
    activeLast_ = std::min(activeLast_, n.last);
}

void SideWalk::toggle(std::uint32_t owner) {
  parity_[owner] ^= 1;
  if (parity_[owner] == 0) {
    --oddCount_;
    return;
  }
  ++oddCount_;
  raised_.push_back(owner);
}

void SideWalk::forgetParities() {
  for (const std::uint32_t owner : raised_)
    parity_[owner] = 0;
  raised_.clear();
  oddCount_ = 0;
}

FootprintPointClass SideWalk::castRay(Vec2 point) {
  forgetParities();
  const FootprintPointClass ray = classifier_.classify(point, &raised_);
  for (const std::uint32_t owner : raised_)
    parity_[owner] = 1;
  oddCount_ = raised_.size();
  known_ = ray != FootprintPointClass::kOnBoundary;
  current_ = point;
  currentParameter_ = parameterOf(point);
  currentOffset_ = offsetOf(point);
  return ray;
}

FootprintPointClass SideWalk::stepTo(Vec2 point) {
  // Round a right angle the two points near the vertex coincide.
  if (known_ && point.x == current_.x && point.y == current_.y) return classOf(oddCount_);
  const double at = parameterOf(point);
  const double offset = offsetOf(point);
  const double from = known_ ? currentParameter_ : at;
  const double low = std::min(from, at) - margin_;
  const double high = std::max(from, at) + margin_;
  widen(low, high);
  // Both ends clear of the walked edge's line, over its interior: it is crossed when they lie
  // on its two sides.
  const bool clearOfWalked = std::fabs(offset) > clearOffset_ &&
                             std::fabs(currentOffset_) > clearOffset_ && low > 0.0 && high < 1.0;
  // Every edge within the tolerance of the point projects within the margin of it, and every
  // edge the step crosses within the step's range.
  bool decided = known_;
  for (const Nearby& n : active_) {
    if (n.last < low || n.first > high) continue;
    const bool walked = n.edge == walked_;
    if (!(walked && std::fabs(offset) > clearOffset_) && classifier_.touches(n.edge, point)) {
      known_ = false;
      return FootprintPointClass::kOnBoundary;
    }
    if (!decided) continue;
    if (walked && clearOfWalked) {
      if ((offset > 0.0) != (currentOffset_ > 0.0)) toggle(owners_[n.edge]);
      continue;
    }
    const Crossing crossing = stepCrosses(current_, point, edges_[n.edge]);
    if (crossing == Crossing::kYes) toggle(owners_[n.edge]);
    decided = crossing != Crossing::kUnsure;
  }
  if (!decided) return castRay(point);
  current_ = point;
  currentParameter_ = at;
  currentOffset_ = offset;
  return classOf(oddCount_);
}

FootprintPointClass SideWalk::classifyAcross(Vec2 point) {
  const double at = parameterOf(point);
  const double low = std::min(currentParameter_, at) - margin_;
  const double high = std::max(currentParameter_, at) + margin_;
  const bool clearOfWalked = std::fabs(offsetOf(point)) > clearOffset_;
  widen(low, high);
  across_.clear();
  bool decided = true;
  for (const Nearby& n : active_) {
    if (n.last < low || n.first > high) continue;
    const bool walked = n.edge == walked_;
    if (!(walked && clearOfWalked) && classifier_.touches(n.edge, point))
      return FootprintPointClass::kOnBoundary;
    // The two probes stand either side of the walked edge's interior.
    if (walked) {
      across_.push_back(owners_[n.edge]);
      continue;
    }
    if (!decided) continue;
    const Crossing crossing = stepCrosses(current_, point, edges_[n.edge]);
    if (crossing == Crossing::kYes) across_.push_back(owners_[n.edge]);
    decided = crossing != Crossing::kUnsure;
  }
  if (!decided) return classifier_.classify(point);
  // The parities across, worked out and put back: the walk stays on the left.
  std::size_t oddCount = oddCount_;
  for (const std::uint32_t owner : across_) {
    parity_[owner] ^= 1;
    oddCount = parity_[owner] != 0 ? oddCount + 1 : oddCount - 1;
  }
  for (const std::uint32_t owner : across_)
    parity_[owner] ^= 1;
  return classOf(oddCount);
}

bool SideWalk::classifyPair(Vec2 left, Vec2 right, FootprintPointClass& leftClass,
                            FootprintPointClass& rightClass) {
  const FootprintPointClass onLeft = stepTo(left);
  if (onLeft == FootprintPointClass::kOnBoundary) return false;
  const FootprintPointClass onRight = classifyAcross(right);
  if (onRight == FootprintPointClass::kOnBoundary) return false;
  leftClass = onLeft;
  rightClass = onRight;
  return true;
}

}  // namespace kv
