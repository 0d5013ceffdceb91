// The state one wall collection threads through its walks: the collection, the materializer,
// the shared placement budget and the native copies of imported drawings already made.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "compute/leak/wall_collection.h"

namespace kv {

class Document;
struct DwgSemanticLeafView;
struct DwgSemanticSelectionRef;

namespace vqm_leak {

struct WallWalk {
  WallCollection& collection;
  const DwgMaterializer& materializer;
  // Reference cells and nested block instances entered so far.
  std::uint64_t placementsEntered = 0;
  // A referenced drawing placed in many cells is materialised once.
  std::unordered_map<const Document*, std::shared_ptr<const Document>> materialized;

  // Counts one more placement; false with the limit message past kMaxWallWalkPlacements.
  bool enterPlacement();
};

// The walls of one drawing's native geometry and block trees under placement: with selected,
// of the selected entities and block instances; otherwise of every entity and top-level
// instance, through the materializer when the drawing was imported from DWG.
bool materializeDwgWalls(WallWalk& walk, const Document& document,
                         const AffineFunction2D& placement, bool selected);

// The block walk of one instance under its world placement, or with instanceId 0 of every
// top-level instance; leaves land in world coordinates through placement.
bool walkBlockWalls(WallWalk& walk, const Document& document, std::uint64_t instanceId,
                    const AffineFunction2D& placement);

// The references placed in owner (0: the host drawing) at depth and below.
bool walkXrefWalls(WallWalk& walk, const Document& host, std::uint64_t owner,
                   const AffineFunction2D& placement, std::uint32_t depth);

// The walls of one placed imported leaf: a segment, a polyline, an arc flattened at 24 segments
// per radian (12 to 512), the loops of a fill; nothing for other kinds.
bool addImportedLeafWalls(WallCollection& collection, const DwgSemanticLeafView& leaf);

// The walls of one selected imported object, found through the semantic store's spatial query.
bool addSelectedImportedWalls(WallWalk& walk, const Document& document,
                              const DwgSemanticSelectionRef& reference);

}  // namespace vqm_leak
}  // namespace kv
