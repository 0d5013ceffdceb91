// Numbers as prompts and messages show them, written without the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// printf's "%.<digits>g": the shorter of fixed and exponent notation, trailing zeros and a
// trailing point dropped (2.5 for 2.50000, 3 for 3.000).
std::string generalNumberText(double value, int significantDigits);

// printf's "%.<decimals>f" and "%.<decimals>e".
std::string fixedNumberText(double value, int decimals);
std::string scientificNumberText(double value, int decimals);

// Fixed notation with two decimals and the unit: "12.50 mm".
std::string millimetreText(double value);

// The area in square millimetres as square metres, fixed with three decimals: "2.500 m^2".
std::string squareMetreText(double areaSquareMillimetres);

// count + " object(s) selected".
std::string selectionCountText(const std::vector<std::uint64_t>& ids);

}  // namespace kv
