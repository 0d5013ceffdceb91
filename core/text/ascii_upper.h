// ASCII upper-casing for names and handles that other programs compare byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// A copy with the letters a to z upper-cased; every other byte, UTF-8 included, is unchanged.
std::string asciiUpperCopy(std::string_view text);

// Hexadecimal digits in the canonical form handles are compared in: a leading "0x" or "0X" is
// dropped when the text is longer than one character, then leading zeros while more than one
// character remains, and letters are upper-cased ("0x00ff" gives "FF", "000" gives "0", a bare
// "0x" gives ""). The digits themselves are not validated.
std::string normalizeHexDigits(std::string_view digits);

}  // namespace kv
