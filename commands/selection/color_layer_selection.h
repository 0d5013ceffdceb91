// Selections that geometry does not drive: every object displayed in the colour of a reference
// object, and every object on one layer.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "commands/selection/bounds_selection.h"

namespace kv {

class Document;

// The colour a native entity is displayed in, 0xRRGGBB: its layer's when it is coloured by
// layer, else its own. An entity without a style counts as white by layer on layer 0. None for
// a missing entity or a missing by-layer layer.
std::optional<std::uint32_t> resolvedEntityColor(const Document& document, std::uint64_t id);

// Every selectable native entity displayed in the reference entity's colour, in ascending id
// order (the reference too when it is selectable); never instances or imported leaves. None
// when the reference is 0, missing or has no colour.
std::optional<ColorSelectionResult> selectByResolvedColor(Document& document,
                                                          std::uint64_t referenceId);

// Every visible imported leaf in the colour of the reference leaf, which is looked for again
// around its bounds; never native entities. None without an imported drawing, for a reference
// without a source or bounds, or when the leaf is no longer there.
std::optional<ColorSelectionResult> selectSemanticByResolvedColor(
    const Document& document, const DwgSemanticSelectionRef& reference);

// Replaces the selection with every object on the layer: selectable entities, top-level block
// instances whose content uses it at any depth, and imported leaves. During BLOCKEDIT only the
// edited definition's components. Nothing for a layer that is missing, off or frozen; a locked
// layer is selected like any other.
void selectObjectsOnLayer(Document& document, std::uint32_t layerId);

}  // namespace kv
