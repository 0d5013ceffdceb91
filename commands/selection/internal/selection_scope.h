// The visibility and scope rules that picks and area selections apply alike.
#pragma once

#include <cstdint>
#include <functional>

#include "core/geometry/affine_function.h"

namespace kv {

class Document;
struct DwgSemanticLeafView;
struct DwgSemanticPrimitive;

namespace selection_internal {

// The entity has a style not marked invisible whose layer exists, is on and is not frozen;
// locks do not matter.
bool isContentShown(const Document& document, std::uint64_t entityId);

// Each entity component of the block being edited whose entity exists and is shown, with
// the edited instance's world placement; components always carry the not-shown-alone flag and
// the working set does not hold them, so neither is asked. Nothing outside BLOCKEDIT.
void forEachShownEditComponent(
    Document& document,
    const std::function<void(std::uint64_t entityId, const AffineFunction2D& world)>& visit);

// The leaf's record lies on a layer that exists, is on and is not frozen.
bool isLeafLayerShown(const Document& document, const DwgSemanticPrimitive& primitive);

// The whole-source leaf of a source promoted to a native entity, which stands for it instead;
// the source's placed occurrences stay leaves.
bool isPromotedWholeSource(const Document& document, const DwgSemanticLeafView& leaf);

}  // namespace selection_internal
}  // namespace kv
