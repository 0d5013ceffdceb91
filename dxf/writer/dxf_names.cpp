/*
 * Checks names byte by byte and rewrites text so that it fits on the one line a group value has.
 */
#include "dxf/writer/dxf_names.h"

namespace kv {

bool isValidDxfName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDxfNameBytes) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\",/;<=>?\\|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool hasDxfLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// "A", CR, LF, "B^" becomes "A\PB^ ". Backslashes already in the text pass unchanged.
std::string dxfTextValue(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') continue;
    if (c == '\n') {
      value += "\\P";
    } else if (c == '^') {
      value += "^ ";
    } else if (byte < 0x20) {
      value += '^';
      // A tab is 0x09, and 0x09 + 0x40 is 0x49, the letter I.
      value += static_cast<char>(byte + 0x40);
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace kv
