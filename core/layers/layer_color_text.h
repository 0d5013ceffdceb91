// Colour text of the layer commands, layer reports and plot styles: "#RRGGBB".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// "#" and six upper-case hexadecimal digits of the low 24 bits, red first.
std::string formatColorHex(std::uint32_t rgb);

// One optional leading "#", then exactly six hexadecimal digits of either case.
std::optional<std::uint32_t> parseColorHex(std::string_view text);

}  // namespace kv
