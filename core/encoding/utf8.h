// Strict UTF-8 validation, the one test that every reader of outside text applies, and the
// encoder of one scalar value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct Utf8Decoded {
  std::uint32_t codePoint = 0;
  // 0 when the bytes at the position are not well-formed UTF-8.
  std::size_t length = 0;
};

// The scalar value whose encoding starts at text[at] (at < text.size()), by the rules below.
Utf8Decoded decodeUtf8At(std::string_view text, std::size_t at);

// Well-formed UTF-8 only: no overlong forms, surrogates, values above U+10FFFF or truncation.
bool isValidUtf8(std::string_view text);

// The UTF-16 code units of valid UTF-8: one per scalar value, two above U+FFFF.
std::size_t utf16UnitCount(std::string_view validUtf8);

// The longest prefix of whole scalar values that fits in maxUnits UTF-16 code units; a byte
// that starts no well-formed sequence counts as one unit of its own.
std::string_view utf8PrefixWithinUtf16Units(std::string_view text, std::size_t maxUnits);

// Appends the UTF-8 form of a scalar value (no surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace kv
