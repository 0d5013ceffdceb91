/*
 * Upper-cases by byte range, independent of the process locale, and builds the hexadecimal form on
 * that.
 */
#include "core/text/ascii_upper.h"

namespace kv {

std::string asciiUpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string normalizeHexDigits(std::string_view digits) {
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  // Runs after the prefix is gone, so 0x0a becomes 0a, then A.
  while (digits.size() > 1 && digits[0] == '0')
    digits.remove_prefix(1);
  return asciiUpperCopy(digits);
}

}  // namespace kv
