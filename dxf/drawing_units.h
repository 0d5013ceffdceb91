// Millimetres per drawing unit of a DXF $INSUNITS code.
#pragma once

#include <cstdint>

namespace kv {

// 1 for unitless, millimetres and unknown codes.
double insunitsToMillimetres(std::uint32_t code);

}  // namespace kv
