// White space trimmed the way file readers of plain ASCII formats expect, whatever the process
// locale.
#pragma once

#include <string_view>

namespace kv {

// isspace in the "C" locale, without asking the process locale.
constexpr bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without its leading and trailing isAsciiSpace bytes; a view into text.
constexpr std::string_view trimAsciiSpace(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace kv
