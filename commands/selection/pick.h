// Point picks over a whole drawing: the nearest entity, BLOCKEDIT component, block instance or
// reference placement, and the nearest imported-DWG leaf.
#pragma once

#include <optional>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "commands/selection/pick_hit.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The nearest object within the tolerance (world units, floored at 1e-12). Instances win near
// ties against entities and always beat surfaces. While a reference is edited in place only
// what lies below it can be picked, where its clip shows the point. fullScan retries the
// entities without the spatial index when the indexed search found nothing.
std::optional<PickHit> pickNearest(Document& document, Vec2 point, double tolerance, bool fullScan);

// The nearest imported leaf within the tolerance, referenced with the query point and the
// tolerance; none while a reference is edited in place. fullScan retries by a plain scan.
std::optional<DwgSemanticSelectionRef> nearestSemanticSelectable(const Document& document,
                                                                 Vec2 point, double tolerance,
                                                                 bool fullScan);

}  // namespace kv
