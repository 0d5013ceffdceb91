// The pattern-hatch segments of the last 128 hatches drawn, generated for a region around the
// view and reused while the view stays inside it and the drawing is unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/hatch/hatch_segments.h"

namespace kv {

class GeometryStore;

namespace ui {

inline constexpr std::uint64_t kHatchSegmentCacheCapacity = 128;

// Used by one thread. A returned reference is valid until the next call on the same cache.
class HatchSegmentCache {
 public:
  // Segments of a stored surface drawn by the scene renderer, in the store's coordinates. owner
  // is what the entry stays valid for (the store's revision stamp); limit caps the generator.
  const std::vector<HatchSegment>& componentSurfaceSegments(std::uint64_t key, std::uint64_t owner,
                                                            const Aabb2& view, std::uint64_t limit,
                                                            const GeometryStore& store,
                                                            std::uint64_t surfaceId);
  void clear();
  std::size_t size() const { return entries_.size(); }
  // Lookups that had to generate, for the tests and the benchmark.
  std::uint64_t generations() const { return generations_; }

 private:
  struct Entry {
    std::uint64_t owner = 0;
    std::uint64_t limit = 0;
    Aabb2 region;
    std::vector<HatchSegment> segments;
    std::uint64_t lastUse = 0;
  };
  using Generator = std::function<std::vector<HatchSegment>(const Aabb2& region)>;

  const std::vector<HatchSegment>& lookup(std::uint64_t key, std::uint64_t owner, const Aabb2& view,
                                          std::uint64_t limit, const Generator& generate);

  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t tick_ = 0;
  std::uint64_t generations_ = 0;
};

}  // namespace ui
}  // namespace kv
