// Strict UTF-8 decoding of print text and the CID hex digits of text runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Longest print text decoded at once, in bytes.
inline constexpr std::size_t kMaxPdfPrintTextBytes = 32768;

// The code points of strict UTF-8 text; nothing for malformed or overlong text.
std::optional<std::vector<std::uint32_t>> decodePdfTextCodePoints(std::string_view utf8);

// Upper-case hexadecimal without leading zeros, as messages name code points (U+41).
std::string hexUpper(std::uint32_t value);

// Upper-case hexadecimal, padded with zeros to at least four digits.
std::string hex4Upper(std::uint32_t value);

}  // namespace kv
