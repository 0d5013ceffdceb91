// Merging a found selection into the document's current selection, with the crossing outlines
// that STRETCH reads.
#pragma once

#include <cstdint>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "commands/selection/bounds_selection.h"

namespace kv {

class Document;

enum class SelectionApplyMode : std::uint8_t { Replace = 0, Add = 1, Remove = 2 };

// Whether two references name the same imported leaf: by key when both have one, else by the
// first one's leaf id, else (both whole sources) by source id.
bool isSameLeaf(const DwgSemanticSelectionRef& a, const DwgSemanticSelectionRef& b);

// Replace takes the selection as it stands; Add appends what is not selected yet (a leaf
// already selected grows its bounds); Remove drops every copy. An object added by an outline
// keeps the outlines that selected it first; one added or removed without an outline loses
// them.
void applySelection(Document& document, const BoundsSelection& selection, SelectionApplyMode mode);

}  // namespace kv
