// Numbers in fixed notation for the interface and dimension texts, the same bytes in every
// locale.
#pragma once

#include <string>

namespace kv::ui {

// The value with exactly `decimals` digits after the point (none for 0 or fewer), rounded half
// away from zero on its shortest decimal form, so 2.345 shows as 2.35 although the double lies
// just below it. "nan", "inf" and "-inf" for values that are not finite.
std::string formatFixed(double value, int decimals);

}  // namespace kv::ui
