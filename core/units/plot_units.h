// Text forms of the plot set-up's drawing unit and scale denominator.
#pragma once

#include <optional>
#include <string_view>

namespace kv {

// The scale denominator typed as "250" or "1:250": blanks and tabs trimmed at both ends, one
// leading "1:" removed and the rest trimmed again; the remainder must be digits with at most one
// decimal point (no sign, no exponent) and lie within 1e-6..1e9.
std::optional<double> parsePlotScaleDenominator(std::string_view text);

}  // namespace kv

namespace kv::ui {

// 1 mm, 2 m, 3 inch, 4 foot from the exact spellings "mm"/"MM", "m"/"M", "in"/"IN",
// "inch"/"INCH", "ft"/"FT", "foot"/"FOOT"; 0 for anything else ("Inch" included).
int parsePlotDrawingUnit(std::string_view text);

}  // namespace kv::ui
