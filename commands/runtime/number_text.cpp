#include "commands/runtime/number_text.h"

#include <charconv>

namespace kv {

std::string generalNumberText(double value, int significantDigits) {
  char buffer[64];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                     std::chars_format::general, significantDigits);
  std::string text(buffer, written.ptr);
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string millimetreText(double value) {
  char buffer[512];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, written.ptr) + " mm";
}

}  // namespace kv
