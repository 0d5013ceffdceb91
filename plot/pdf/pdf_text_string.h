// PDF string tokens for the UTF-8 values of the Info dictionary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Longest Info value accepted, in UTF-8 bytes: document texts, not payloads.
inline constexpr std::size_t kMaxPdfInfoStringBytes = 4096;

// Printable ASCII becomes a literal string "(...)" with "\", "(" and ")" escaped; anything else
// is strict UTF-8 written as "<FEFF" + UTF-16BE hex + ">". Throws with the fixed message when
// the value is too long or not strict UTF-8.
std::string encodePdfTextString(std::string_view utf8);

}  // namespace kv
