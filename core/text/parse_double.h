// Reading a number typed or stored as text, with the C library's syntax and a point as the
// decimal mark whatever the process locale.
#pragma once

#include <optional>
#include <string_view>

namespace kv {

// The whole text as a number with strtod's syntax (leading blanks, sign, exponent, hexadecimal
// forms) in the "C" locale. Refuses empty text, trailing characters (blanks included), range
// errors and infinities or NaN.
std::optional<double> parseDouble(std::string_view text);

// The same, except that a value too small for a normal double is kept as the subnormal or zero
// the C library rounds it to: for data files that must read back every finite value written.
std::optional<double> parseDoubleKeepingUnderflow(std::string_view text);

}  // namespace kv
