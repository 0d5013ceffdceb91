// The RGB value of a DXF colour index, and the index nearest to an RGB value.
#pragma once

#include <cstdint>

namespace kv {

// 0xRRGGBB of the colour index; a negative index (a layer that is off) counts by its absolute
// value, and 0 and indices above 255 give white.
std::uint32_t aciToRgb(std::int32_t index);

// The index 1..255 whose colour is nearest to rgb (the upper byte is ignored); ties go to the
// lowest index.
std::uint8_t nearestAci(std::uint32_t rgb);

}  // namespace kv
