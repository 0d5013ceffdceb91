// Hidden-line removal on triangles in view space: the occluding triangles, the bounding-volume
// tree that finds those whose 2D bounds meet an edge, the parameter interval of an edge that one
// triangle hides, and the split of an edge into visible and hidden pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/geometry/vec3.h"

namespace kv {

// Points are (screen x, screen y, depth); t runs from 0 at start to 1 at end.
struct Make2DEdge {
  Vec3 start;
  Vec3 end;
};

struct Make2DOccluder {
  Vec3 a;
  Vec3 b;
  Vec3 c;
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  // Positive when a, b, c run counter-clockwise on the screen.
  double twiceArea = 0.0;
};

struct Make2DSegment {
  Vec2 start;
  Vec2 end;
  std::uint8_t hidden = 0;
};

struct Make2DInterval {
  double lo = 0.0;
  double hi = 0.0;
};

// Triangles whose projected area is this small hide nothing and are not kept.
inline constexpr double kMake2DMinTwiceArea = 1e-12;

// Appends the triangle unless |twiceArea| <= kMake2DMinTwiceArea.
void appendOccluder(std::vector<Make2DOccluder>& occluders, Vec3 a, Vec3 b, Vec3 c);

// A bounding-volume tree over occluders it references: leaves of at most 12, median splits
// along the wider axis of a node. The occluders must outlive the tree.
class Make2DOccluderTree {
 public:
  struct Node {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::int32_t left = -1;
    std::int32_t right = -1;
  };

  explicit Make2DOccluderTree(const std::vector<Make2DOccluder>& occluders);

  // Hands every occluder whose bounds meet the box (touching counts) to visit. Nothing for an
  // empty tree or an inverted (or non-finite) box.
  template <typename Visit>
  void query(double minX, double minY, double maxX, double maxY, Visit&& visit) const;

  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  static constexpr std::size_t kMaxStack = 130;
  std::int32_t build(std::uint64_t first, std::uint64_t end);

  const std::vector<Make2DOccluder>& occluders_;
  std::vector<std::uint64_t> order_;
  std::vector<Node> nodes_;
};

// The part of the edge the occluder hides by more than eps in depth; none when it hides nothing
// or less than 1e-9 in parameter.
std::optional<Make2DInterval> occludedInterval(const Make2DEdge& edge,
                                               const Make2DOccluder& occluder, double eps);

// Appends the visible and hidden pieces of the edge in order along it. Overlapping hidden
// intervals give adjacent hidden pieces; nothing is merged.
void splitEdgeByOcclusion(const Make2DEdge& edge, const Make2DOccluderTree& tree, double eps,
                          std::vector<Make2DSegment>& segments);

template <typename Visit>
void Make2DOccluderTree::query(double minX, double minY, double maxX, double maxY,
                               Visit&& visit) const {
  // Written so that NaN bounds count as inverted.
  if (nodes_.empty() || !(maxX >= minX) || !(maxY >= minY)) return;
  // Median splits keep the depth near log2(count / 12), far below the stack's size.
  std::int32_t stack[kMaxStack];
  std::size_t size = 0;
  stack[size++] = 0;
  while (size != 0) {
    const Node& node = nodes_[static_cast<std::size_t>(stack[--size])];
    if (node.minX > maxX || node.maxX < minX || node.minY > maxY || node.maxY < minY) continue;
    if (node.left < 0) {
      for (std::uint64_t i = node.first; i < node.end; ++i) {
        const Make2DOccluder& o = occluders_[order_[i]];
        if (o.minX > maxX || o.maxX < minX || o.minY > maxY || o.maxY < minY) continue;
        visit(o);
      }
      continue;
    }
    stack[size++] = node.left;
    stack[size++] = node.right;
  }
}

}  // namespace kv
