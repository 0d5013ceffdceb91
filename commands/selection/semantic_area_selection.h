// The imported-DWG leaves a window or crossing box selects.
#pragma once

#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/geometry/aabb2.h"

namespace kv {

class Document;

// One reference per leaf (leaves met twice unite their bounds); empty while an in-place edit
// root is set, without a semantic store, or for an invalid box.
std::vector<DwgSemanticSelectionRef> selectSemanticByBounds(const Document& document,
                                                            const Aabb2& box, bool crossing);

}  // namespace kv
