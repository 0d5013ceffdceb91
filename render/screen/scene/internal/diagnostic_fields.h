// The " name=value" fields of the scene's diagnostic lines, written without the locale.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::ui::internal {

inline void appendField(std::string& line, std::string_view name, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line += name;
  line.append(digits, end);
}

// The value with a fixed number of decimals.
inline void appendFixed(std::string& line, std::string_view name, double value, int decimals) {
  char digits[64];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
  line += name;
  line.append(digits, end);
}

}  // namespace kv::ui::internal
