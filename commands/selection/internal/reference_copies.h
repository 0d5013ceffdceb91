// The array copies of reference placements that a query can meet, and the conservative box of
// everything a referenced drawing can be hit by.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

class Document;
class XrefRegistry;
struct XrefPlacement;

namespace selection_internal {

// The placement transform of copy (row, column): its translation moved by whole column and row
// spacings, its linear part unchanged.
AffineFunction2D placementCopyTransform(const XrefPlacement& placement, std::uint32_t row,
                                        std::uint32_t column);

// Receives the world transform (outer composed with the copy's); false stops the visit.
using PlacementCopyVisitor = std::function<bool(const AffineFunction2D& world)>;

// Visits every copy, rows outer and columns inner.
void forEachPlacementCopy(const XrefPlacement& placement, const AffineFunction2D& outer,
                          const PlacementCopyVisitor& visit);

// Visits, in the same order, only the copies whose world box can meet the query box: per row the
// columns are solved from the spacings against the source box (in source coordinates) placed
// by the copy. Nothing for an invalid source or query box.
void forEachPlacementCopyMeeting(const XrefPlacement& placement, const AffineFunction2D& outer,
                                 const Aabb2& sourceBox, const Aabb2& query,
                                 const PlacementCopyVisitor& visit);

// Source boxes of one call, by source id.
using ReferenceBoxMemo = std::unordered_map<std::uint64_t, Aabb2>;

// A box in the source's coordinates around all that a pick, window or crossing can meet in it:
// its entities and block content whatever their layers, the clip outlines and content of the
// placements it holds, nested to the walks' depth. A drawing's own part is remembered under its
// revision stamps.
Aabb2 referenceSourceBox(const XrefRegistry& registry, Document& source, std::uint64_t sourceId,
                         ReferenceBoxMemo& memo);

// What a copy of the placement can be hit by, in its source's coordinates: the vertices of its
// active clip and, when its source is loaded (source not null), that source's box.
Aabb2 placementCopyBox(const XrefRegistry& registry, const XrefPlacement& placement,
                       Document* source, ReferenceBoxMemo& memo);

}  // namespace selection_internal
}  // namespace kv
