// The angle ANGLE reports between two lines.
#pragma once

#include <cstdint>
#include <optional>

namespace kv {

class GeometryStore;

// The acute angle in degrees (0 to 90) between the directions of two LINEs; empty when either
// id is not a line or has no direction.
std::optional<double> angleBetweenLines(const GeometryStore& store, std::uint64_t first,
                                        std::uint64_t second);

}  // namespace kv
