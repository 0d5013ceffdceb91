/*
 * Turns UTF-8 into pure ASCII in one pass, copying ASCII bytes and handing each other decoded
 * character to appendEscape.
 */
#include "dwg/writer/internal/dwg_text_encoding.h"

#include <stdexcept>

#include "core/encoding/utf8.h"

namespace kv::dwg {

namespace {

// An escape holds four hex digits.
constexpr std::uint32_t kLastEscapable = 0xFFFF;

void appendEscape(std::string& out, std::uint32_t codePoint) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  // Shifts 12, 8, 4, 0 give four zero-padded digits, high first: 0xE9 becomes "\U+00E9". Higher
  // bits would be dropped, so callers check the range first.
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(codePoint >> shift) & 0xF];
}

}  // namespace

std::string ansi1252Text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    const Utf8Decoded decoded = decodeUtf8At(utf8, at);
    // Length 0 marks a failed decode; going on would leave the index unmoved and loop forever.
    if (decoded.length == 0) throw std::runtime_error("DWG export text is not valid UTF-8");
    if (decoded.codePoint > kLastEscapable)
      throw std::runtime_error("DWG R2000 text cannot carry characters above U+FFFF");
    appendEscape(out, decoded.codePoint);
    at += decoded.length;
  }
  return out;
}

}  // namespace kv::dwg
