// A static tree over the spatial index's entries: the entries in the order of a Hilbert curve
// through their centres, sixteen to a leaf, each node boxing sixteen of the level below. A box
// query hands back whole subtrees that lie inside it without testing their entries one by one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/store/geometry_store.h"

namespace kv::internal {

class PackedEntryTree {
 public:
  using Box = GeometryStore::QuantizedBoundsColumns::Box;
  static constexpr std::size_t kFanout = 16;

  // Builds over the quantised boxes of entries 0 .. n - 1 (n the columns' length).
  void build(const GeometryStore::QuantizedBoundsColumns& columns);

  std::size_t entryCount() const { return slotEntries_.size(); }
  // The entries in tree order and their boxes, slot by slot.
  const std::vector<std::uint32_t>& slotEntries() const { return slotEntries_; }
  const std::vector<Box>& slotBoxes() const { return slotBoxes_; }
  // Level 0 boxes each run of sixteen slots, level k each run of sixteen nodes of level k - 1;
  // the last level is the single root.
  const std::vector<std::vector<Box>>& levels() const { return levels_; }

  // Visits every entry whose box meets query: inside(slot, entry) for one whose box lies
  // within inner (when given), else border(slot, entry, box). An entry is visited once; the
  // order is the tree's.
  template <typename Inside, typename Border>
  void query(const Box& query, const Box* inner, Inside&& inside, Border&& border) const;

 private:
  static bool meets(const Box& a, const Box& q) {
    return a.maxX >= q.minX && q.maxX >= a.minX && a.maxY >= q.minY && q.maxY >= a.minY;
  }
  static bool liesWithin(const Box& a, const Box& q) {
    return q.minX <= a.minX && a.maxX <= q.maxX && q.minY <= a.minY && a.maxY <= q.maxY;
  }

  void prefetchNode(std::uint32_t level, std::uint32_t index) const {
    __builtin_prefetch(&levels_[level][index]);
    if (level != 0) return;
    const std::size_t first = std::size_t{index} * kFanout;
    const std::size_t end = std::min(first + kFanout, slotEntries_.size());
    for (std::size_t s = first; s < end; s += 4)
      __builtin_prefetch(&slotBoxes_[s]);
    __builtin_prefetch(&slotEntries_[first]);
  }

  std::vector<std::uint32_t> slotEntries_;
  std::vector<Box> slotBoxes_;
  std::vector<std::vector<Box>> levels_;
};

template <typename Inside, typename Border>
void PackedEntryTree::query(const Box& query, const Box* inner, Inside&& inside,
                            Border&& border) const {
  if (levels_.empty()) return;
  struct Node {
    std::uint32_t level;
    std::uint32_t index;
  };
  // Each level leaves at most fifteen siblings waiting; 2^32 entries need eight levels.
  std::array<Node, kFanout * 9> pending;
  std::size_t count = 0;
  pending[count++] = {static_cast<std::uint32_t>(levels_.size() - 1), 0};
  while (count != 0) {
    const Node node = pending[--count];
    // The next node's box and, for a leaf, its slots load while this one is handled.
    if (count != 0) prefetchNode(pending[count - 1].level, pending[count - 1].index);
    const Box& box = levels_[node.level][node.index];
    if (!meets(box, query)) continue;
    if (inner != nullptr && liesWithin(box, *inner)) {
      // A node of level k spans 16^(k + 1) consecutive slots.
      std::size_t span = kFanout;
      for (std::uint32_t k = 0; k < node.level; ++k)
        span *= kFanout;
      const std::size_t first = node.index * span;
      const std::size_t end = std::min(first + span, slotEntries_.size());
      for (std::size_t s = first; s < end; ++s)
        inside(s, slotEntries_[s]);
      continue;
    }
    if (node.level == 0) {
      const std::size_t first = std::size_t{node.index} * kFanout;
      const std::size_t end = std::min(first + kFanout, slotEntries_.size());
      for (std::size_t s = first; s < end; ++s) {
        const Box& slot = slotBoxes_[s];
        if (!meets(slot, query)) continue;
        if (inner != nullptr && liesWithin(slot, *inner)) {
          inside(s, slotEntries_[s]);
        } else {
          border(s, slotEntries_[s], slot);
        }
      }
      continue;
    }
    const std::vector<Box>& below = levels_[node.level - 1];
    const std::size_t first = std::size_t{node.index} * kFanout;
    const std::size_t end = std::min(first + kFanout, below.size());
    for (std::size_t c = end; c > first; --c)
      pending[count++] = {node.level - 1, static_cast<std::uint32_t>(c - 1)};
  }
}

}  // namespace kv::internal
