// Box grouping and the box tree of the solar geometry: clusters of boxes that cannot interact,
// and the boxes that overlap a query box, both within a tolerance and in a fixed order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv {

// a.minX <= b.maxX + t and b.minX <= a.maxX + t, likewise along y.
bool boxesOverlapWithin(const Aabb2& a, const Aabb2& b, double tolerance);

// The connected components of the overlap relation, ordered by their smallest member, each
// holding its members ascending.
std::vector<std::vector<std::uint32_t>> groupOverlappingBoxes(std::span<const Aabb2> boxes,
                                                              double tolerance);

class BoxTree {
 public:
  struct Node {
    Aabb2 box;
    // Positions in the permutation, first and one past the last.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // 0 means no child: the root is node 0 and is nobody's child.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
  };

  explicit BoxTree(std::span<const Aabb2> boxes);

  // Appends the items under node whose boxes overlap box within the tolerance, leaves in
  // permutation order, left child first.
  void query(std::uint32_t node, const Aabb2& box, double tolerance,
             std::vector<std::uint32_t>& out) const;
  // Clears out, queries from the root and sorts the answer ascending.
  void querySorted(const Aabb2& box, double tolerance, std::vector<std::uint32_t>& out) const;

  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  std::uint32_t build(std::uint32_t first, std::uint32_t last);

  std::vector<Aabb2> boxes_;
  std::vector<std::uint32_t> order_;
  std::vector<Aabb2> orderedBoxes_;  // boxes_ in the order of order_, for the leaves' scans
  std::vector<Node> nodes_;
};

}  // namespace kv
