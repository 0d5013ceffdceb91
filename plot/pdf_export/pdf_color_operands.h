// The operands of a colour in PDF page content.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Appends "r g b" (each channel / 255 with four decimals) for a following RG or rg operator.
void writePdfColorOperands(std::string& out, std::uint32_t rgb);

}  // namespace kv
