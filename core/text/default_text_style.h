// The font reference of the Unicode font this program ships.
#pragma once

#include <string_view>

namespace kv {

// Non-ASCII text set in the default SHX style, and text of imported dimensions without a font
// of their own, use it.
inline constexpr std::string_view kDefaultUnicodeTextStyle = "ttf:NanumGothic.ttf|NanumGothic";

}  // namespace kv
