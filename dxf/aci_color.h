// The RGB value of a DXF colour index.
#pragma once

#include <cstdint>

namespace kv {

// 0xRRGGBB of the colour index; a negative index (a layer that is off) counts by its absolute
// value, and 0 and indices above 255 give white.
std::uint32_t aciToRgb(std::int32_t index);

}  // namespace kv
