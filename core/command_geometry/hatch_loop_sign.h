// Whether a loop of a stored surface is an outer boundary or a hole.
#pragma once

#include <cstdint>
#include <optional>

namespace kv {

class GeometryStore;

// +1.0 for an outer loop, -1.0 for a hole: a loop whose first vertex lies inside an odd number
// of the surface's other loops is a hole. Empty unless the id is a surface and the loop exists
// with at least 3 points.
std::optional<double> hatchLoopSign(const GeometryStore& store, std::uint64_t id,
                                    std::uint64_t loopIndex);

}  // namespace kv
