// The loops of a stored surface as views into the store, the way the painters fill and stroke
// them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class GeometryStore;

namespace render {

// One view per loop, valid until the store changes; a loop whose points cannot be read is empty.
std::vector<std::span<const Vec2>> surfaceLoopViews(const GeometryStore& store, std::uint64_t id);

}  // namespace render
}  // namespace kv
