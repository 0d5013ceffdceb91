// Strict UTF-8 validation, the one test that every reader of outside text applies, and the
// encoder of one scalar value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Well-formed UTF-8 only: no overlong forms, surrogates, values above U+10FFFF or truncation.
bool isValidUtf8(std::string_view text);

// Appends the UTF-8 form of a scalar value (no surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace kv
