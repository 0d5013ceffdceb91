// Gathering top-level instance boxes for a widened region and answering queries from them.
#include "render/core/instance_visibility_cache.h"

#include <algorithm>

#include "core/blocks/block_tree.h"
#include "render/core/view_boxes.h"

namespace kv::ui {

// Finds the top-level instances whose boxes meet a view in two steps: refresh gathers those
// meeting a widened region, and query filters them down to the box asked for. Gathering is
// repeated only when the tree's stamp changes or the box leaves the region, and asking for the
// same box again returns the stored answer.
InstanceVisibilityCache::InstanceVisibilityCache(double margin) : margin_(std::max(0.0, margin)) {}

void InstanceVisibilityCache::clear() {
  lastBox_ = Aabb2::empty();
  resultValid_ = 0;
  // Zero marks nothing gathered, so the next valid box gathers anew.
  treeStamp_ = 0;
  region_ = Aabb2::empty();
  items_.clear();
  result_.clear();
}

bool InstanceVisibilityCache::refresh(const BlockTree& tree, const Aabb2& box) {
  if (!box.isValid()) {
    clear();
    return false;
  }
  if (treeStamp_ != 0 && treeStamp_ == tree.revisionStamp() && region_.isValid() &&
      box.liesWithin(region_)) {
    return true;
  }
  ++rebuilds_;
  // Without this, the same box asked after a tree change would get the old answer, as query
  // compares only boxes.
  resultValid_ = 0;
  treeStamp_ = tree.revisionStamp();
  region_ = inflateBox(box, margin_);
  items_.clear();
  for (const BlockInstance& instance : tree.instances()) {
    if (instance.parentInstanceId != 0) continue;
    const BlockDefinition* definition = tree.findDefinition(instance.definitionId);
    if (definition == nullptr) continue;
    const Aabb2 world = definitionWorldBox(*definition, instance.placement);
    if (!world.isValid()) {
      items_.push_back({instance.instanceId, Aabb2::empty(), 1});
    } else if (world.intersects(region_)) {
      items_.push_back({instance.instanceId, world, 0});
    }
  }
  return true;
}

std::span<const InstanceBox> InstanceVisibilityCache::query(const BlockTree& tree,
                                                            const Aabb2& box) {
  if (!refresh(tree, box)) return {};
  if (resultValid_ != 0 && box == lastBox_) return result_;
  lastBox_ = box;
  resultValid_ = 1;
  result_.clear();
  for (const InstanceBox& item : items_) {
    if (item.always != 0 || item.worldBox.intersects(box)) result_.push_back(item);
  }
  return result_;
}

}  // namespace kv::ui
