/*
 * Decodes print text all or nothing: one malformed sequence discards the whole result. The hex
 * helpers format code points and CIDs for messages, text runs and the CMap.
 */
#include "plot/pdf/pdf_text_code_points.h"

namespace kv {

std::optional<std::vector<std::uint32_t>> decodePdfTextCodePoints(std::string_view utf8) {
  if (utf8.size() > kMaxPdfPrintTextBytes) return std::nullopt;
  std::vector<std::uint32_t> points;
  // Each code point takes at least one byte, so the byte count is enough room.
  points.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length;
    std::uint32_t value;
    std::uint32_t minimum;
    if (lead < 0x80) {
      length = 1, value = lead, minimum = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past the text.
    if (length > utf8.size() - i) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // E2 82 AC starts with 2, becomes 82 and then 20AC.
      value = (value << 6) | (next & 0x3Fu);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 80.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
      return std::nullopt;
    points.push_back(value);
    i += length;
  }
  return points;
}

std::string hexUpper(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Testing after the first digit makes zero come out as one 0 instead of an empty string.
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

std::string hex4Upper(std::uint32_t value) {
  std::string digits = hexUpper(value);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

}  // namespace kv
