#include "commands/selection/apply_selection.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "document/document.h"

namespace kv {
namespace {

using PolygonMap = std::unordered_map<std::uint64_t, std::vector<std::vector<Vec2>>>;

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Read against the selection as it was before the merge.
void mergePolygons(PolygonMap& map, const std::vector<std::uint64_t>& selectedBefore,
                   const BoundsSelection& selection, const std::vector<std::uint64_t>& ids,
                   SelectionApplyMode mode) {
  if (mode == SelectionApplyMode::Replace) map.clear();
  for (const std::uint64_t id : ids) {
    if (mode == SelectionApplyMode::Remove || !selection.polygon) {
      map.erase(id);
      continue;
    }
    if (mode == SelectionApplyMode::Add && contains(selectedBefore, id) && map.contains(id)) {
      continue;
    }
    map[id].push_back(*selection.polygon);
  }
}

std::vector<std::uint64_t> mergeIds(std::vector<std::uint64_t> selected,
                                    const std::vector<std::uint64_t>& ids,
                                    SelectionApplyMode mode) {
  switch (mode) {
    case SelectionApplyMode::Replace:
      return ids;
    case SelectionApplyMode::Add:
      for (const std::uint64_t id : ids) {
        if (!contains(selected, id)) selected.push_back(id);
      }
      return selected;
    case SelectionApplyMode::Remove:
      std::erase_if(selected, [&](std::uint64_t id) { return contains(ids, id); });
      return selected;
  }
  return selected;
}

void mergeLeaves(std::vector<DwgSemanticSelectionRef>& selected,
                 const std::vector<DwgSemanticSelectionRef>& refs, SelectionApplyMode mode) {
  if (mode == SelectionApplyMode::Replace) {
    selected = refs;
    return;
  }
  for (const DwgSemanticSelectionRef& ref : refs) {
    const auto same = [&](const DwgSemanticSelectionRef& held) { return isSameLeaf(held, ref); };
    if (mode == SelectionApplyMode::Remove) {
      std::erase_if(selected, same);
      continue;
    }
    const auto held = std::find_if(selected.begin(), selected.end(), same);
    if (held == selected.end()) {
      selected.push_back(ref);
    } else {
      held->bounds.include(ref.bounds);
    }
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
  mergePolygons(document.entitySelectionPolygons, document.selectedEntities, selection,
                selection.entityIds, mode);
  mergePolygons(document.instanceSelectionPolygons, document.selectedInstances, selection,
                selection.instanceIds, mode);
  document.setEntitySelection(mergeIds(document.selectedEntities, selection.entityIds, mode));
  document.setInstanceSelection(mergeIds(document.selectedInstances, selection.instanceIds, mode));
  mergeLeaves(document.selectedSemantic, selection.semanticRefs, mode);
}

}  // namespace kv
