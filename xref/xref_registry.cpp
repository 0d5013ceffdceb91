// Placement lookup and insertion of the reference registry, with the cycle test on placements.
#include "xref/xref_registry.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace kv {

const XrefPlacement* XrefRegistry::findPlacement(std::uint64_t parentSource,
                                                 const std::string& key) const {
  if (key.empty()) return nullptr;
  const XrefPlacement* found = nullptr;
  for (const XrefPlacement& placement : placements_) {
    if (placement.parentSource != parentSource || placement.key != key) continue;
    if (found != nullptr) return nullptr;  // ambiguous
    found = &placement;
  }
  return found;
}

bool XrefRegistry::wouldCloseCycle(std::uint64_t parentSource, std::uint64_t source) const {
  if (parentSource == 0) return false;
  if (parentSource == source) return true;
  std::unordered_set<std::uint64_t> visited;
  std::vector<std::uint64_t> stack{source};
  while (!stack.empty()) {
    const std::uint64_t current = stack.back();
    stack.pop_back();
    if (!visited.insert(current).second) continue;
    if (current == parentSource) return true;
    for (const XrefPlacement& placement : placements_) {
      if (placement.parentSource == current) stack.push_back(placement.source);
    }
  }
  return false;
}

std::uint64_t XrefRegistry::insertPlacementRecord(XrefPlacement placement) {
  if (placement.source == 0 || wouldCloseCycle(placement.parentSource, placement.source)) return 0;
  placement.columnCount = std::max<std::uint16_t>(placement.columnCount, 1);
  placement.rowCount = std::max<std::uint16_t>(placement.rowCount, 1);
  if (!placement.key.empty()) {
    for (const XrefPlacement& existing : placements_) {
      if (existing.parentSource == placement.parentSource && existing.key == placement.key) {
        return existing.source == placement.source ? existing.id : 0;
      }
    }
  }
  if (placement.id != 0) {
    if (placement.id != UINT64_MAX) nextPlacementId_ = std::max(nextPlacementId_, placement.id + 1);
  } else {
    placement.id = nextPlacementId_++;
  }
  const std::uint64_t id = placement.id;
  placements_.push_back(std::move(placement));
  if (++placementRevision_ == 0) placementRevision_ = 1;
  return id;
}

}  // namespace kv
