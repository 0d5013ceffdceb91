// Locale-free number text of the validation report: %g-style doubles and decimal integers.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace kv::validation_internal {

// The shortest form printf's %g gives with `digits` significant digits.
inline std::string formatDouble(double value, int digits) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, result.ptr);
}

inline std::string formatUnsigned(std::uint64_t value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace kv::validation_internal
