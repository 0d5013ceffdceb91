// Numbers as prompts and messages show them, written without the process locale.
#pragma once

#include <string>

namespace kv {

// printf's "%.<digits>g": the shorter of fixed and exponent notation, trailing zeros and a
// trailing point dropped (2.5 for 2.50000, 3 for 3.000).
std::string generalNumberText(double value, int significantDigits);

// Fixed notation with two decimals and the unit: "12.50 mm".
std::string millimetreText(double value);

}  // namespace kv
