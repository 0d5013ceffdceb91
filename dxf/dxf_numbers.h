// Reading numbers and trimmed lines out of DXF group values, independent of the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Removes trailing CR, LF, blanks and tabs, then leading blanks and tabs.
std::string_view trimDxfLine(std::string_view line);

// The decimal integer at the start of the text (leading white space and a sign allowed, trailing
// characters ignored); the fallback when no digit converts or the value does not fit 32 bits.
std::int32_t parseIntOr(std::string_view text, std::int32_t fallback);

// The number at the start of the text by the C library's rules in the "C" locale ("inf" and "nan"
// included, hexadecimal not); the fallback when nothing converts or the value overflows or
// underflows.
double parseDoubleOr(std::string_view text, double fallback);

// The unsigned decimal number at the start of the text when it is below 2^32; a minus sign
// before a non-zero number is refused.
std::optional<std::uint32_t> parseU32(std::string_view text);

// A coordinate of group `code`: like parseDoubleOr with fallback 0, but a value that is not
// finite or overflows ("nan", "inf", 1e400) throws "non-finite number in DXF group " + code,
// so no later loop or allocation sees it.
double parseDxfCoordinate(std::string_view text, std::int32_t code);

// Like parseDoubleOr for text that is no number, but a value that converts and is not finite or
// overflows throws "non-finite number in DXF group " + code, as parseDxfCoordinate does.
double parseFiniteDxfNumberOr(std::string_view text, std::int32_t code, double fallback);

// parseDxfCoordinate times scale (a unit factor), refused the same way when the product is not
// finite.
double parseScaledDxfCoordinate(std::string_view text, std::int32_t code, double scale);

}  // namespace kv
