// Walls of one selected imported DWG object: its leaves found through the semantic store's
// spatial query over the selected occurrence's bounds, each placed leaf turned into segments.
#include <algorithm>
#include <cmath>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "compute/leak/internal/wall_walk.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv::vqm_leak {
namespace {

// Arcs are flattened at 24 segments per radian of sweep.
constexpr double kArcSegmentsPerRadian = 24.0;

bool addImportedArc(WallCollection& collection, const DwgSemanticPrimitive& arc,
                    const AffineFunction2D& placement) {
  const double sweep = arc.endAngle - arc.startAngle;
  if (!std::isfinite(sweep) || !std::isfinite(arc.radius) || !(arc.radius > 0.0) ||
      !std::isfinite(arc.firstPoint.x) || !std::isfinite(arc.firstPoint.y)) {
    return collection.fail("LEAKSIM: invalid semantic ARC");
  }
  const double wanted = std::ceil(std::fabs(sweep) * kArcSegmentsPerRadian);
  const auto count = static_cast<std::uint32_t>(std::clamp(
      wanted, static_cast<double>(kMinArcWallSegments), static_cast<double>(kMaxArcWallSegments)));
  const auto pointAt = [&](std::uint32_t i) {
    const double angle = arc.startAngle + static_cast<double>(i) * sweep / count;
    return placement.apply({arc.firstPoint.x + arc.radius * std::cos(angle),
                            arc.firstPoint.y + arc.radius * std::sin(angle)});
  };
  Vec2 previous = pointAt(0);
  for (std::uint32_t i = 1; i <= count; ++i) {
    const Vec2 next = pointAt(i);
    if (!collection.addSegment(previous, next)) return false;
    previous = next;
  }
  return true;
}

}  // namespace

bool addImportedLeafWalls(WallCollection& collection, const DwgSemanticLeafView& leaf) {
  const DwgSemanticPrimitive& primitive = *leaf.primitive;
  const AffineFunction2D& placement = leaf.transform;
  switch (primitive.kind) {
    case DwgPrimitiveKind::Segment:
      return collection.addSegment(placement.apply(primitive.firstPoint),
                                   placement.apply(primitive.secondPoint));
    case DwgPrimitiveKind::Polyline:
      return collection.addChain(primitive.points, primitive.closed, placement);
    case DwgPrimitiveKind::Arc:
      return addImportedArc(collection, primitive, placement);
    case DwgPrimitiveKind::Fill:
      for (const std::vector<Vec2>& loop : primitive.fillLoops) {
        if (!collection.addChain(loop, true, placement)) return false;
      }
      return true;
    default:
      return true;
  }
}

bool addSelectedImportedWalls(WallWalk& walk, const Document& document,
                              const DwgSemanticSelectionRef& reference) {
  WallCollection& collection = walk.collection;
  if (document.semanticStore == nullptr) {
    return collection.fail("LEAKSIM: semantic selection has no DWG source");
  }
  // NaN bounds count as inverted: they name no place to look.
  const Aabb2& box = reference.bounds;
  if (reference.sourceId == 0 || !(box.maxX >= box.minX) || !(box.maxY >= box.minY)) {
    return collection.fail("LEAKSIM: invalid imported DWG selection");
  }
  bool found = false;
  // A selection names one placed occurrence: its source entity and the INSERT cell that placed
  // it; the query box is that occurrence's bounds.
  document.semanticStore->visitVisible(
      box,
      [&](const DwgSemanticLeafView& leaf) {
        if (!collection.message.empty() || leaf.primitive == nullptr) return;
        if (leaf.reference != reference.sourceId || leaf.instanceKey != reference.leafId) return;
        found = true;
        if (leaf.clipEntryCount != 0) {
          collection.fail(
              "LEAKSIM: selected imported BLOCK has a clip requiring exact wall clipping");
          return;
        }
        addImportedLeafWalls(collection, leaf);
      },
      0.0);
  if (!collection.message.empty()) return false;
  if (!found) {
    return collection.fail(
        "LEAKSIM: imported selection identity not found; no fallback to whole drawing");
  }
  return true;
}

}  // namespace kv::vqm_leak
