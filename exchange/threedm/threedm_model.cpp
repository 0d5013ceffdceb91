/*
 * Checks and normalises the text form of component ids, so ids that differ only in letter case
 * come out equal.
 */
#include "exchange/threedm/threedm_model.h"

namespace kv {

std::string uuidToString(std::string_view id) {
  constexpr std::size_t kIdLength = 36;
  if (id.size() != kIdLength) return {};
  std::string text(id);
  for (std::size_t i = 0; i < kIdLength; ++i) {
    const char c = text[i];
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    // Hyphens must stand at 8, 13, 18 and 23, and nowhere else.
    if (hyphenPlace) {
      if (c != '-') return {};
      continue;
    }
    if (c >= 'a' && c <= 'f') {
      text[i] = static_cast<char>(c - 'a' + 'A');
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return {};
    }
  }
  return text;
}

}  // namespace kv
