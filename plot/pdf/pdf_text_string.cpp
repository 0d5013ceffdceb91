/*
 * Encodes a metadata text as a complete PDF string, delimiters included. Printable ASCII becomes a
 * literal in parentheses; anything else becomes UTF-16 in hexadecimal, decoded one scalar at a
 * time. Bad or oversized input throws.
 */
#include "plot/pdf/pdf_text_string.h"

#include <cstdint>
#include <stdexcept>

namespace kv {
namespace {

// Writes the low sixteen bits only, so larger scalars must be split into surrogates first.
void appendHex4(std::string& out, std::uint32_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kDigits[(unit >> shift) & 0xF];
}

// Tabs and line breaks count as unprintable and send the text down the hexadecimal path; an empty
// text passes and is encoded as ().
bool isPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

// Decodes the scalar starting at text[i] and advances i past it.
std::uint32_t decodeMetadataScalar(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length;
  std::uint32_t value;
  std::uint32_t minimum;
  // C0 and C1 could only begin overlong forms, and leads above F4 exceed 10FFFF. The minimum is
  // still needed later: E0 80 80 passes here but decodes to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    throw std::runtime_error("invalid UTF-8 in PDF metadata");
  }
  if (length > text.size() - i) throw std::runtime_error("truncated UTF-8 in PDF metadata");
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80)
      throw std::runtime_error("invalid UTF-8 continuation in PDF metadata");
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    throw std::runtime_error("invalid Unicode scalar in PDF metadata");
  i += length;
  return value;
}

}  // namespace

std::string encodePdfTextString(std::string_view utf8) {
  if (utf8.size() > kMaxPdfInfoStringBytes)
    throw std::runtime_error("PDF metadata string exceeds 4KiB");
  std::string out;
  if (isPrintableAscii(utf8)) {
    out += '(';
    for (const char c : utf8) {
      // An unescaped parenthesis or backslash could change where the literal ends or how it reads.
      if (c == '\\' || c == '(' || c == ')') out += '\\';
      out += c;
    }
    out += ')';
    return out;
  }
  // FEFF is the byte order mark that tells readers the string is big-endian UTF-16. The bytes C3
  // A9 decode to E9 and yield <FEFF00E9>.
  out = "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint32_t c = decodeMetadataScalar(utf8, i);
    if (c > 0xFFFF) {
      appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
      appendHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
      appendHex4(out, c);
    }
  }
  out += '>';
  return out;
}

}  // namespace kv
