// Lookup, eviction and generation of cached hatch segments.
#include "render/core/hatch_segment_cache.h"

#include <algorithm>
#include <cstdint>

#include "core/hatch/hatch_families.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv::ui {
namespace {

// Keeps hatch segments by key, each list generated for a region wider than the view that asked.
// The two public lookups mix the store's address into the key and pass lookup a generator, which
// runs only on a miss. A hit needs the same owner, the same limit and a region covering the view;
// anything else replaces the entry, and a new key in a full cache first pushes out the least
// recently used one.
bool coversView(const Aabb2& region, const Aabb2& view) {
  return region.isValid() && view.minX >= region.minX && view.minY >= region.minY &&
         view.maxX <= region.maxX && view.maxY <= region.maxY;
}

// A quarter of the view on every side, so panning by up to a quarter reuses the segments.
Aabb2 generationRegion(const Aabb2& view) {
  // An invalid view is stored as it is, and coversView refuses an invalid region, so such an entry
  // is generated again at each lookup.
  if (!view.isValid()) return view;
  // A view from 0 to 100 is stored as -25 to 125, so zooming in hits too. The floor keeps the
  // growth above zero for a flat view.
  const double growX = std::max((view.maxX - view.minX) * 0.25, 1e-9);
  const double growY = std::max((view.maxY - view.minY) * 0.25, 1e-9);
  return {view.minX - growX, view.minY - growY, view.maxX + growX, view.maxY + growY};
}

// Spreads the address over all 64 bits before it meets the key. With raw addresses, a store at
// 0x1000 with key 0x40 and one at 0x1040 with key 0 would both give 0x1040.
std::uint64_t mixStoreIdentity(const void* store) {
  std::uint64_t x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(store));
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

const std::vector<HatchSegment>& HatchSegmentCache::componentSurfaceSegments(
    std::uint64_t key, std::uint64_t owner, const Aabb2& view, std::uint64_t limit,
    const GeometryStore& store, std::uint64_t surfaceId) {
  // Stores of different drawings reuse entity ids, so the store itself is part of the key.
  const std::uint64_t storeKey = key ^ mixStoreIdentity(&store);
  // The lambda captures by reference, which holds because lookup runs it before returning. The
  // limit counts segments over the widened region, not just the view.
  return lookup(storeKey, owner, view, limit, [&](const Aabb2& region) {
    const SurfaceMaterial* material = store.surfaceHatch(surfaceId);
    if (material == nullptr) return std::vector<HatchSegment>{};
    return hatchPatternSegments(store.surfaceLoops(surfaceId), *material, &region, limit);
  });
}

// Loops and pattern lines both go through the placement before generating, so the box must be in
// placed coordinates.
std::vector<HatchSegment> buildLeafHatchSegments(const DwgSemanticPrimitive& primitive,
                                                 const AffineFunction2D& placement,
                                                 const Aabb2& box) {
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(primitive.fillLoops.size());
  for (const std::vector<Vec2>& loop : primitive.fillLoops) {
    // Sized in advance, as the transform writes into existing points.
    std::vector<Vec2>& mapped = loops.emplace_back(loop.size());
    AffineFunction2D::transformPoints(placement, loop, mapped);
  }
  SurfaceMaterial material = primitive.material;
  material.patternLines = transformHatchFamilies(primitive.material.patternLines, placement);
  return hatchPatternSegments(loops, material, &box, kLeafHatchSegmentCap);
}

const std::vector<HatchSegment>& HatchSegmentCache::semanticLeafSegments(
    std::uint64_t key, const Aabb2& view, const void* store, const DwgSemanticLeafView& leaf) {
  // Imported content never changes in place; a new import is a new store and the window
  // empties the cache when it shows another drawing.
  constexpr std::uint64_t kImportedOwner = 1;
  return lookup(key ^ mixStoreIdentity(store), kImportedOwner, view, kLeafHatchSegmentCap,
                [&](const Aabb2& region) {
                  if (leaf.primitive == nullptr) return std::vector<HatchSegment>{};
                  return buildLeafHatchSegments(*leaf.primitive, leaf.transform, region);
                });
}

void HatchSegmentCache::clear() {
  entries_.clear();
}

const std::vector<HatchSegment>& HatchSegmentCache::lookup(std::uint64_t key, std::uint64_t owner,
                                                           const Aabb2& view, std::uint64_t limit,
                                                           const Generator& generate) {
  auto found = entries_.find(key);
  if (found != entries_.end() && found->second.owner == owner && found->second.limit == limit &&
      coversView(found->second.region, view)) {
    found->second.lastUse = ++tick_;
    return found->second.segments;
  }
  // Only a new key can add an entry; a stale one under the same key is overwritten below, so
  // nothing need be erased for it.
  if (found == entries_.end() && entries_.size() >= kHatchSegmentCacheCapacity) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    entries_.erase(oldest);
  }
  const Aabb2 region = generationRegion(view);
  ++generations_;
  Entry& entry = entries_[key];
  // The entry takes the next tick and the counter follows: from 7, both end at 8, making this
  // entry the newest.
  entry = Entry{owner, limit, region, generate(region), tick_ + 1};
  tick_ = entry.lastUse;
  return entry.segments;
}

}  // namespace kv::ui
