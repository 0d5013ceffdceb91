// Which top-level block instances may be visible, judged by their definition's box under the
// placement, kept while the view moves inside a widened region.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv {

class BlockTree;

namespace ui {

struct InstanceBox {
  std::uint64_t id = 0;
  Aabb2 worldBox;
  // The definition has no valid bounds: the instance is in every answer.
  std::uint8_t always = 0;
};

// Used from one thread. The tree is known by its process-wide revision stamp.
class InstanceVisibilityCache {
 public:
  explicit InstanceVisibilityCache(double margin = 0.2);

  // Valid until the next call; stored order.
  std::span<const InstanceBox> query(const BlockTree& tree, const Aabb2& box);
  // False, with the cache emptied, for an invalid box.
  bool refresh(const BlockTree& tree, const Aabb2& box);

  std::uint64_t rebuilds() const { return rebuilds_; }

 private:
  void clear();

  Aabb2 lastBox_;
  std::uint8_t resultValid_ = 0;
  std::uint64_t treeStamp_ = 0;
  double margin_ = 0.2;
  Aabb2 region_;
  std::vector<InstanceBox> items_;
  std::vector<InstanceBox> result_;
  std::uint64_t rebuilds_ = 0;
};

}  // namespace ui
}  // namespace kv
