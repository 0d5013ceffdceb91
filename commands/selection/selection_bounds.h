// The extent of a drawing's current selection.
#pragma once

#include <optional>

#include "core/geometry/aabb2.h"

namespace kv {

class Document;

// The union of the selected entities that still exist, the shown content of the selected
// instances and the bounds of the selected leaves; empty when none of them has a box.
std::optional<Aabb2> selectionBounds(Document& document);

}  // namespace kv
