// The six object-snap kinds, the mode bit that enables each, the order in which equally near
// candidates win and the label the window shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

// Kind k is enabled by bit k of a drawing's object-snap mode mask.
enum class ObjectSnapKind : std::uint8_t {
  Endpoint = 0,
  Midpoint = 1,
  Intersection = 2,
  Centre = 3,
  Perpendicular = 4,
  Tangent = 5,
};

inline constexpr int kObjectSnapKindCount = 6;
inline constexpr std::uint32_t kAllObjectSnapModes = 0x3F;

constexpr std::uint32_t objectSnapModeBit(ObjectSnapKind kind) {
  return 1u << static_cast<std::uint32_t>(kind);
}

// Smaller wins among candidates at the same distance: endpoint 0, intersection 1, midpoint 2,
// centre 3, perpendicular 4, tangent 5; any other kind value 6.
int objectSnapPriority(std::uint8_t kind);

// "END", "MID", "INT", "CEN", "PERP", "TAN"; "OSNAP" for any other kind value.
std::string_view objectSnapLabel(std::uint8_t kind);

}  // namespace kv
