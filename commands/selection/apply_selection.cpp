// Merging a found selection into the document in its three modes.
#include "commands/selection/apply_selection.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "document/document.h"
#include "document/id_set.h"

namespace kv {
namespace {

using PolygonMap = std::unordered_map<std::uint64_t, std::vector<std::vector<Vec2>>>;

// Read against the selection as it was before the merge.
void mergePolygons(PolygonMap& map, const IdSet& selectedBefore, const BoundsSelection& selection,
                   const std::vector<std::uint64_t>& ids, SelectionApplyMode mode) {
  if (mode == SelectionApplyMode::Replace) map.clear();
  for (const std::uint64_t id : ids) {
    if (mode == SelectionApplyMode::Remove || !selection.polygon) {
      if (!map.empty()) map.erase(id);
      continue;
    }
    if (mode == SelectionApplyMode::Add && selectedBefore.contains(id) && map.contains(id)) {
      continue;
    }
    map[id].push_back(*selection.polygon);
  }
}

// One side of the selection, its list and the set that mirrors it, merged in place: adding
// and removing look ids up in sets, so both stay linear in the ids involved.
void mergeIds(std::vector<std::uint64_t>& selected, IdSet& selectedSet,
              const std::vector<std::uint64_t>& ids, SelectionApplyMode mode) {
  switch (mode) {
    case SelectionApplyMode::Replace:
      selected = ids;
      selectedSet.assign(ids.begin(), ids.end());
      return;
    case SelectionApplyMode::Add:
      for (const std::uint64_t id : ids) {
        if (selectedSet.insert(id)) selected.push_back(id);
      }
      return;
    case SelectionApplyMode::Remove: {
      const IdSet removed(ids.begin(), ids.end());
      std::erase_if(selected, [&](std::uint64_t id) { return removed.contains(id); });
      for (const std::uint64_t id : ids)
        selectedSet.erase(id);
      return;
    }
  }
}

// The selected leaves that may be the same leaf as a reference, found by each of the fields
// the same-leaf rule compares: the leaf key, the leaf id, and the source of a whole source.
class HeldLeaves {
 public:
  explicit HeldLeaves(const std::vector<DwgSemanticSelectionRef>& held) {
    byKey_.reserve(held.size());
    byLeaf_.reserve(held.size());
    for (std::size_t i = 0; i < held.size(); ++i)
      add(held[i], i);
  }

  void add(const DwgSemanticSelectionRef& ref, std::size_t position) {
    if (ref.leafKey != 0) byKey_.emplace(ref.leafKey, position);
    if (ref.leafId != 0) {
      byLeaf_.emplace(ref.leafId, position);
    } else {
      bySource_.emplace(ref.sourceId, position);
    }
  }

  // Calls visit with the position of every held leaf that is the same leaf as ref, in no
  // particular order and possibly more than once.
  template <typename Visit>
  void forEachSame(const std::vector<DwgSemanticSelectionRef>& held,
                   const DwgSemanticSelectionRef& ref, Visit visit) const {
    const auto scan = [&](const std::unordered_multimap<std::uint64_t, std::size_t>& index,
                          std::uint64_t key) {
      const auto [first, last] = index.equal_range(key);
      for (auto it = first; it != last; ++it) {
        if (isSameLeaf(held[it->second], ref)) visit(it->second);
      }
    };
    if (ref.leafKey != 0) scan(byKey_, ref.leafKey);
    if (ref.leafId != 0) {
      scan(byLeaf_, ref.leafId);
    } else {
      scan(bySource_, ref.sourceId);
    }
  }

 private:
  std::unordered_multimap<std::uint64_t, std::size_t> byKey_;
  std::unordered_multimap<std::uint64_t, std::size_t> byLeaf_;
  std::unordered_multimap<std::uint64_t, std::size_t> bySource_;
};

void mergeLeaves(std::vector<DwgSemanticSelectionRef>& selected,
                 const std::vector<DwgSemanticSelectionRef>& refs, SelectionApplyMode mode) {
  if (mode == SelectionApplyMode::Replace) {
    selected = refs;
    return;
  }
  if (refs.empty()) return;
  HeldLeaves held(selected);
  if (mode == SelectionApplyMode::Remove) {
    std::vector<char> removed(selected.size(), 0);
    for (const DwgSemanticSelectionRef& ref : refs)
      held.forEachSame(selected, ref, [&](std::size_t i) { removed[i] = 1; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
      if (removed[i] == 0) selected[kept++] = selected[i];
    }
    selected.resize(kept);
    return;
  }
  for (const DwgSemanticSelectionRef& ref : refs) {
    // The first selected entry that is the same leaf grows; its other fields stay.
    std::size_t first = selected.size();
    held.forEachSame(selected, ref, [&](std::size_t i) { first = std::min(first, i); });
    if (first < selected.size()) {
      selected[first].bounds.include(ref.bounds);
      continue;
    }
    held.add(ref, selected.size());
    selected.push_back(ref);
  }
}

}  // namespace

bool isSameLeaf(const DwgSemanticSelectionRef& a, const DwgSemanticSelectionRef& b) {
  if (a.leafKey != 0 && b.leafKey != 0) return a.leafKey == b.leafKey;
  if (a.leafId != 0) return b.leafId == a.leafId;
  if (b.leafId != 0) return false;
  return a.sourceId == b.sourceId;
}

void applySelection(Document& document, const BoundsSelection& selection, SelectionApplyMode mode) {
  mergePolygons(document.entitySelectionPolygons, document.selectedEntitySet, selection,
                selection.entityIds, mode);
  mergePolygons(document.instanceSelectionPolygons, document.selectedInstanceSet, selection,
                selection.instanceIds, mode);
  mergeIds(document.selectedEntities, document.selectedEntitySet, selection.entityIds, mode);
  mergeIds(document.selectedInstances, document.selectedInstanceSet, selection.instanceIds, mode);
  mergeLeaves(document.selectedSemantic, selection.semanticRefs, mode);
}

}  // namespace kv
