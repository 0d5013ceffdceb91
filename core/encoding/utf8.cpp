/*
 * Decodes, checks, measures, cuts and encodes UTF-8. The decoder carries the rules of
 * well-formedness: validation and prefix cutting step through the text by the length it reports,
 * and a length of 0 means a bad sequence. Validation stops there, while prefix cutting passes over
 * one byte and goes on. Counting units looks at bytes alone and so relies on text already known to
 * be valid.
 */
#include "core/encoding/utf8.h"

#include <cstddef>

namespace kv {

Utf8Decoded decodeUtf8At(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t value = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {};
  }
  // With at below the size the subtraction cannot wrap; a sequence cut off by the end of the text
  // fails here before its bytes are read.
  if (text.size() - at < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    const unsigned char min = k == 1 ? low : 0x80;
    const unsigned char max = k == 1 ? high : 0xBF;
    if (byte < min || byte > max) return {};
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length};
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Decoded decoded = decodeUtf8At(text, i);
    if (decoded.length == 0) return false;
    i += decoded.length;
  }
  return true;
}

std::size_t utf16UnitCount(std::string_view validUtf8) {
  std::size_t units = 0;
  for (const unsigned char c : validUtf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a scalar value
    if (c >= 0xF0) ++units;           // four bytes hold a surrogate pair
  }
  return units;
}

std::string_view utf8PrefixWithinUtf16Units(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Decoded decoded = decodeUtf8At(text, at);
    // A failed decode leaves the code point 0, hence one unit.
    const std::size_t width = decoded.codePoint >= 0x10000 ? 2 : 1;
    // Stopping before at moves keeps a surrogate pair whole: "a" followed by U+1F600 with maxUnits
    // 2 yields just "a".
    if (units + width > maxUnits) break;
    units += width;
    // A bad byte still advances by one, or the loop would not end.
    at += decoded.length == 0 ? 1 : decoded.length;
  }
  return text.substr(0, at);
}

// The value is not checked: a surrogate would come out as three bytes that decodeUtf8At rejects.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead, the low six bits 0x29 into the second
    // byte.
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace kv
