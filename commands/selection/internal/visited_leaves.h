// The references that whole-drawing and box selections make of the imported leaves they visit,
// kept free of repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"

namespace kv {

struct DwgSemanticLeafView;

namespace selection_internal {

// The reference of a leaf found by a box, colour or layer: the source, the INSERT cell as leaf id
// and the outermost cell as leaf key, with the leaf's bounds.
DwgSemanticSelectionRef visitedLeafReference(const DwgSemanticLeafView& leaf);

// References of one leaf visit, no two the same leaf. A visited leaf has a leaf key exactly
// when it has a leaf id (both name its INSERT cells), so the same-leaf rule comes down to the
// key, or to the source for a model-space leaf.
class VisitedLeaves {
 public:
  // Appends the reference and returns null, or returns the entry already listed for its leaf.
  DwgSemanticSelectionRef* add(const DwgSemanticSelectionRef& ref);
  std::vector<DwgSemanticSelectionRef> take() { return std::move(refs_); }

 private:
  std::vector<DwgSemanticSelectionRef> refs_;
  std::unordered_map<std::uint64_t, std::size_t> byKey_;
  std::unordered_map<std::uint64_t, std::size_t> bySource_;
};

}  // namespace selection_internal
}  // namespace kv
