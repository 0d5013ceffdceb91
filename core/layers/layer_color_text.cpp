// Formatting and parsing of "#RRGGBB" colour text, independent of the process locale.
#include "core/layers/layer_color_text.h"

#include "core/encoding/hex_digit.h"

namespace kv {
namespace {

constexpr std::size_t kColorDigits = 6;

}  // namespace

std::string formatColorHex(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(1 + kColorDigits, '#');
  for (std::size_t i = 0; i < kColorDigits; ++i) {
    // Fills the text from its end: for 0xFF8000, i = 0 writes '0' at index 6 and i = 5 writes 'F'
    // at index 1.
    text[kColorDigits - i] = kDigits[(rgb >> (4 * i)) & 0xF];
  }
  return text;
}

std::optional<std::uint32_t> parseColorHex(std::string_view text) {
  // Drops one "#" at most; "##12345" still has six characters left but fails on the second "#".
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != kColorDigits) return std::nullopt;
  std::uint32_t rgb = 0;
  for (const char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    rgb = (rgb << 4) | static_cast<std::uint32_t>(digit);
  }
  return rgb;
}

}  // namespace kv
