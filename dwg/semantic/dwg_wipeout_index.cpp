// The wipeout index of a DWG semantic store: exact leaf boxes for drawings of few wipeouts,
// coarse root boxes for more, and the question whether a wipeout may show in a box.
#include <algorithm>

#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"

namespace kv {
namespace {

// Up to this many wipeout leaves are boxed one by one.
constexpr std::uint64_t kExactWipeoutLeaves = 4096;
// Beyond this many wipeout roots no index is kept and every question visits.
constexpr std::size_t kCoarseWipeoutRoots = 16384;

bool anyOverlaps(const std::vector<Aabb2>& boxes, const Aabb2& box) {
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const Aabb2& candidate) { return candidate.intersects(box); });
}

}  // namespace

void DwgSemanticStore::buildWipeoutIndex() {
  const auto definitionWipeoutsOf = [this](const DwgStagedEntity& entity) -> std::uint64_t {
    if (entity.type != static_cast<std::uint8_t>(DwgStagedType::Insert)) return 0;
    if (entity.definitionIndex < 0 ||
        static_cast<std::size_t>(entity.definitionIndex) >= definitionWipeouts_.size())
      return 0;
    return definitionWipeouts_[entity.definitionIndex];
  };
  std::uint64_t leaves = 0;
  for (const DwgSemanticRoot& root : roots_) {
    const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
    const std::uint64_t count =
        isDwgWipeoutEntity(entity)
            ? 1
            : saturatingLeafProduct(insertArrayFactor(entity), definitionWipeoutsOf(entity));
    leaves = saturatingLeafSum(leaves, count);
  }
  if (leaves <= kExactWipeoutLeaves) {
    wipeoutLeafBoxes_.reserve(leaves);
    visitVisiblePartitionedImpl(
        worldBounds_,
        {[this](const DwgSemanticLeafView& leaf) { wipeoutLeafBoxes_.push_back(leaf.bounds); }, {}},
        nullptr, 0.0, false, true, false, false);
    exactWipeoutIndexReady_ = true;
    std::lock_guard lock(queryBoxMutex_);
    lastQueryBox_ = Aabb2::empty();
    lastQueryRoots_.clear();
    return;
  }
  wipeoutRootBoxes_.reserve(std::min(roots_.size(), kCoarseWipeoutRoots));
  for (const DwgSemanticRoot& root : roots_) {
    const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
    if (!isDwgWipeoutEntity(entity) && definitionWipeoutsOf(entity) == 0) continue;
    if (wipeoutRootBoxes_.size() >= kCoarseWipeoutRoots) {
      wipeoutRootBoxes_.clear();
      return;
    }
    wipeoutRootBoxes_.push_back(root.bounds);
  }
  coarseWipeoutIndexReady_ = true;
}

bool DwgSemanticStore::hasVisibleWipeoutIn(const Aabb2& box) const {
  if (!hasWipeouts_) return false;
  if (exactWipeoutIndexReady_) return box.isValid() && anyOverlaps(wipeoutLeafBoxes_, box);
  if (coarseWipeoutIndexReady_ && !anyOverlaps(wipeoutRootBoxes_, box)) return false;
  bool found = false;
  visitVisiblePartitionedImpl(box, {[&found](const DwgSemanticLeafView&) { found = true; }, {}},
                              nullptr, 0.0, false, true, false, false);
  return found;
}

}  // namespace kv
