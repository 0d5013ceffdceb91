// The unit of the ruler labels: 0 millimetres, 1 centimetres, 2 metres, 3 inches, 4 feet.
#pragma once

#include <optional>
#include <string_view>

namespace kv {

inline constexpr int kRulerUnitMillimetres = 0;
inline constexpr int kRulerUnitInches = 3;

// A settings keyword of 1 to 19 characters, letters compared without case: "mm", "millimeter(s)"
// 0, "cm", "centimeter(s)" 1, "m", "meter(s)" 2, "in", "inch", "inches" 3, "ft", "foot", "feet"
// 4; any other word of that length is millimetres. Empty for an empty or longer text.
std::optional<int> parseRulerUnit(std::string_view text);

// The ruler's click toggle: inches from any other unit, millimetres from inches.
int nextRulerUnit(int unit);

}  // namespace kv
