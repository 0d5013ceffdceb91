// The rule for text that arrives from the network before the window shows it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv::ui_common {

// Not empty, at most maxBytes long, and only tabs, line feeds, printable ASCII and well-formed
// UTF-8 sequences of two to four bytes; never "<" or ">". Carriage returns, other control bytes
// and 0x7F are refused.
bool isSafeDisplayText(std::string_view text, std::size_t maxBytes);

}  // namespace kv::ui_common
