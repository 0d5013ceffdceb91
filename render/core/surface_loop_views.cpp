/*
 * Asks the store for one span per loop of a surface, in index order; only the list of spans is
 * allocated, the points stay where they are.
 */
#include "render/core/surface_loop_views.h"

#include "core/store/geometry_store.h"

namespace kv::render {

std::vector<std::span<const Vec2>> surfaceLoopViews(const GeometryStore& store, std::uint64_t id) {
  std::vector<std::span<const Vec2>> loops;
  const std::uint32_t count = store.surfaceLoopCount(id);
  loops.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    loops.push_back(store.surfaceLoopPoints(id, i));
  return loops;
}

}  // namespace kv::render
