// Texts of an R2000 file. The file says code page 1252; every character beyond ASCII is written
// as a "\U+XXXX" escape, which R2000 readers decode whatever code page they assume for bytes
// above 0x7F (LibreDWG-based readers take those as UTF-8 and would garble them).
#pragma once

#include <string>
#include <string_view>

namespace kv::dwg {

// Throws std::runtime_error for text that is not UTF-8 or holds a character above U+FFFF.
std::string ansi1252Text(std::string_view utf8);

}  // namespace kv::dwg
