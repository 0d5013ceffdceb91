// The sweep that groups boxes and the median-split tree that answers overlap queries.
#include "compute/solar/box_tree.h"

#include <algorithm>
#include <numeric>

namespace kv {
namespace {

// A node with more items than this is split at its median.
constexpr std::uint32_t kBoxTreeLeafItems = 8;
// Nodes a query holds at once: one per level on its way down and the right sibling of each; the
// median split of 2^32 items is 29 levels deep.
constexpr std::size_t kBoxTreeStackDepth = 64;

// Follows parents to the item that is its own parent, pointing visited items at their grandparents
// so later searches are shorter. For the chain 5, 3, 1, 0 it sets the parent of 5 to 1, then
// reaches 0.
std::uint32_t findGroupRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

// Touching counts as overlap, and so does a gap of exactly the tolerance: [0, 1] and [1.5, 2] meet
// at tolerance 0.5.
bool boxesOverlapWithin(const Aabb2& a, const Aabb2& b, double tolerance) {
  return a.minX <= b.maxX + tolerance && b.minX <= a.maxX + tolerance &&
         a.minY <= b.maxY + tolerance && b.minY <= a.maxY + tolerance;
}

std::vector<std::vector<std::uint32_t>> groupOverlappingBoxes(std::span<const Aabb2> boxes,
                                                              double tolerance) {
  const auto count = static_cast<std::uint32_t>(boxes.size());
  std::vector<std::uint32_t> sweep(count);
  std::iota(sweep.begin(), sweep.end(), 0u);
  // Ascending minX is what lets the sweep discard boxes for good; the index settles ties so that
  // the order is fixed.
  std::sort(sweep.begin(), sweep.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (boxes[a].minX != boxes[b].minX) return boxes[a].minX < boxes[b].minX;
    return a < b;
  });
  std::vector<std::uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<std::uint32_t> active;
  for (const std::uint32_t b : sweep) {
    const Aabb2& box = boxes[b];
    // Later boxes start no further left, so a box that ends before this start, tolerance included,
    // cannot reach them either.
    std::erase_if(active, [&](std::uint32_t a) { return box.minX > boxes[a].maxX + tolerance; });
    for (const std::uint32_t a : active) {
      if (!boxesOverlapWithin(boxes[a], box, tolerance)) continue;
      const std::uint32_t ra = findGroupRoot(parent, a);
      const std::uint32_t rb = findGroupRoot(parent, b);
      // The smaller index becomes the root, so a group's root is its smallest member.
      if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    }
    active.push_back(b);
  }
  constexpr std::uint32_t kNoGroup = ~0u;
  std::vector<std::uint32_t> groupOfRoot(count, kNoGroup);
  std::vector<std::vector<std::uint32_t>> groups;
  // The ascending scan opens each group at its smallest member and fills it in ascending order:
  // overlaps 0-2 and 1-3 give {0, 2} and {1, 3}.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t root = findGroupRoot(parent, i);
    if (groupOfRoot[root] == kNoGroup) {
      groupOfRoot[root] = static_cast<std::uint32_t>(groups.size());
      groups.emplace_back();
    }
    groups[groupOfRoot[root]].push_back(i);
  }
  return groups;
}

BoxTree::BoxTree(std::span<const Aabb2> boxes) : boxes_(boxes.begin(), boxes.end()) {
  order_.resize(boxes_.size());
  std::iota(order_.begin(), order_.end(), 0u);
  if (boxes_.empty()) return;
  nodes_.reserve(2 * boxes_.size());
  build(0, static_cast<std::uint32_t>(boxes_.size()));
  // Filled only after build, which keeps rearranging order_ until it returns.
  orderedBoxes_.reserve(boxes_.size());
  for (const std::uint32_t item : order_)
    orderedBoxes_.push_back(boxes_[item]);
}

// Nodes are addressed by index because the recursive calls append to nodes_; the child indices are
// written once both calls have returned.
std::uint32_t BoxTree::build(std::uint32_t first, std::uint32_t last) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({Aabb2::empty(), first, last, 0, 0});
  Aabb2 box = Aabb2::empty();
  for (std::uint32_t p = first; p < last; ++p)
    box.include(boxes_[order_[p]]);
  nodes_[index].box = box;
  if (last - first <= kBoxTreeLeafItems) return index;
  const bool alongX = !(box.maxY - box.minY > box.maxX - box.minX);
  const auto key = [&](std::uint32_t item) {
    const Aabb2& b = boxes_[item];
    // Twice the centre sorts the same way as the centre itself.
    return alongX ? b.minX + b.maxX : b.minY + b.maxY;
  };
  // At least nine items reach this point, so both halves are non-empty and the recursion ends;
  // nine items split into four and five.
  const std::uint32_t middle = (first + last) / 2;
  std::nth_element(order_.begin() + first, order_.begin() + middle, order_.begin() + last,
                   [&](std::uint32_t a, std::uint32_t b) {
                     const double ka = key(a);
                     const double kb = key(b);
                     if (ka != kb) return ka < kb;
                     // The index breaks ties, so boxes with equal centres still fall on fixed
                     // sides of the split.
                     return a < b;
                   });
  const std::uint32_t left = build(first, middle);
  const std::uint32_t right = build(middle, last);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

// Results are appended without clearing out, and node must be a valid index, so an empty tree
// cannot be queried here; querySorted checks for that.
void BoxTree::query(std::uint32_t node, const Aabb2& box, double tolerance,
                    std::vector<std::uint32_t>& out) const {
  // Depth-first with the left child on top: a median split keeps the depth near log2 of the
  // item count, far below the stack's size.
  std::uint32_t stack[kBoxTreeStackDepth];
  std::size_t depth = 0;
  stack[depth++] = node;
  while (depth > 0) {
    const Node& current = nodes_[stack[--depth]];
    if (!boxesOverlapWithin(current.box, box, tolerance)) continue;
    // An overlap with the node's box only shows that some item may overlap, so each leaf item is
    // tested by its own box.
    if (current.left == 0 && current.right == 0) {
      for (std::uint32_t p = current.first; p < current.last; ++p) {
        if (boxesOverlapWithin(orderedBoxes_[p], box, tolerance)) out.push_back(order_[p]);
      }
      continue;
    }
    if (current.right != 0) stack[depth++] = current.right;
    if (current.left != 0) stack[depth++] = current.left;
  }
}

void BoxTree::querySorted(const Aabb2& box, double tolerance,
                          std::vector<std::uint32_t>& out) const {
  out.clear();
  if (nodes_.empty()) return;
  query(0, box, tolerance, out);
  std::sort(out.begin(), out.end());
}

}  // namespace kv
