// CAD text normalisation: "%%" control codes, "\U+" escapes and MTEXT formatting to plain UTF-8.
#include "core/text/cad_text.h"

#include <cstdint>
#include <optional>

#include "core/encoding/hex_digit.h"
#include "core/encoding/utf8.h"

namespace kv {
namespace {

constexpr std::size_t kEscapeBytes = 7;  // '\', 'U', '+' and four hexadecimal digits

// The value of four hexadecimal digits starting at pos; empty when fewer remain or one is not a
// digit.
std::optional<std::uint32_t> fourHexDigits(std::string_view text, std::size_t pos) {
  if (pos > text.size() || text.size() - pos < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hexDigitValue(text[pos + i]);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The value of a "\U+XXXX" escape at pos.
std::optional<std::uint32_t> escapeAt(std::string_view text, std::size_t pos) {
  if (pos > text.size() || text.size() - pos < kEscapeBytes) return std::nullopt;
  if (text[pos] != '\\' || text[pos + 1] != 'U' || text[pos + 2] != '+') return std::nullopt;
  return fourHexDigits(text, pos + 3);
}

bool isHighSurrogate(std::uint32_t v) {
  return v >= 0xD800 && v <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t v) {
  return v >= 0xDC00 && v <= 0xDFFF;
}

bool isArgumentCode(char c) {
  return std::string_view("ACFHQTWacfhpqtw").find(c) != std::string_view::npos;
}

// Codes whose argument is a number: alignment, colour, height, obliquing, tracking and width.
bool isNumberArgumentCode(char c) {
  return std::string_view("ACHQTWachqtw").find(c) != std::string_view::npos;
}

// Where the number at pos ends: a sign, digits and a decimal point, and the "x" that makes a
// height, tracking or width relative. pos itself when no digit follows.
std::size_t numberArgumentEnd(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  bool digits = false;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
    digits = digits || text[end] != '.';
    ++end;
  }
  if (!digits) return pos;
  if (end < text.size() && (text[end] == 'x' || text[end] == 'X')) ++end;
  return end;
}

bool isToggleCode(char c) {
  return std::string_view("KLOklo").find(c) != std::string_view::npos;
}

// One "%%" code: the bytes it takes and what it draws.
struct PercentCode {
  std::size_t length = 0;  // 0 when no code starts at the position
  std::string drawn;       // a character, or nothing for a line toggle
  bool kept = false;       // the stored text keeps the code as written
};

PercentCode percentCodeAt(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 3 || text[pos] != '%' || text[pos + 1] != '%') return {};
  char code = text[pos + 2];
  if (code >= 'A' && code <= 'Z') code = static_cast<char>(code - 'A' + 'a');
  if (code == 'c') return {3, "\xE2\x8C\x80", false};  // U+2300 diameter sign
  if (code == 'd') return {3, "\xC2\xB0", false};      // U+00B0 degree sign
  if (code == 'p') return {3, "\xC2\xB1", false};      // U+00B1 plus-minus sign
  // Underline, overline and strike-through switch a line on or off and draw no character.
  if (code == 'u' || code == 'o' || code == 'k') return {3, "", true};
  if (code == '%') return {3, "%", true};
  std::uint32_t value = 0;
  for (std::size_t k = 2; k < 5; ++k) {
    if (pos + k >= text.size() || text[pos + k] < '0' || text[pos + k] > '9') return {};
    value = value * 10 + static_cast<std::uint32_t>(text[pos + k] - '0');
  }
  // A control character's number is no character a text draws.
  if (value < 0x20 || value == 0x7F) return {};
  PercentCode number{5, "", true};
  appendUtf8(number.drawn, value);
  return number;
}

// Copies text with its "%%" codes replaced by what they draw; the stored form (drawn false)
// keeps the codes marked kept as written, so that a text saved again writes them back. Both
// forms read the codes left to right alike, so expanding stored text again changes nothing.
std::string rewritePercentCodes(std::string_view text, bool drawn) {
  const std::size_t first = text.size() < 3 ? std::string_view::npos : text.find("%%");
  if (first == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, first));
  std::size_t i = first;
  while (i < text.size()) {
    const PercentCode code = percentCodeAt(text, i);
    if (code.length == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    if (drawn || !code.kept) {
      out.append(code.drawn);
    } else {
      out.append(text.substr(i, code.length));
    }
    i += code.length;
  }
  return out;
}

}  // namespace

std::string expandPercentCodes(std::string_view text) {
  return rewritePercentCodes(text, false);
}

std::string drawnPercentCodes(std::string_view text) {
  return rewritePercentCodes(text, true);
}

std::string decodeUnicodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t q = 0;
  while (q < text.size()) {
    const std::optional<std::uint32_t> value = escapeAt(text, q);
    if (value && *value != 0 && !isLowSurrogate(*value)) {
      if (!isHighSurrogate(*value)) {
        appendUtf8(out, *value);
        q += kEscapeBytes;
        continue;
      }
      const std::optional<std::uint32_t> low = escapeAt(text, q + kEscapeBytes);
      if (low && isLowSurrogate(*low)) {
        appendUtf8(out, (*value - 0xD800) * 0x400 + (*low - 0xDC00) + 0x10000);
        q += 2 * kEscapeBytes;
        continue;
      }
    }
    out.push_back(text[q]);
    ++q;
  }
  return out;
}

std::string decodeDxfCaretPairs(std::string_view text) {
  constexpr char kCaret = '^';
  constexpr char kFirstCode = 0x40;  // "^@", NUL
  constexpr char kLastCode = 0x5F;   // "^_", unit separator
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == kCaret && next == ' ') {
      out += kCaret;
      ++i;
    } else if (text[i] == kCaret && next >= kFirstCode && next <= kLastCode) {
      if (next != kFirstCode) out += static_cast<char>(next - kFirstCode);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string normalizeCadText(std::string_view text) {
  return expandPercentCodes(decodeUnicodeEscapes(text));
}

std::string stripMTextFormatting(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char byte = text[i];
    if (byte == '{' || byte == '}') {
      ++i;
      continue;
    }
    if (byte != '\\' || i + 1 == text.size()) {
      out.push_back(byte);
      ++i;
      continue;
    }
    const char code = text[i + 1];
    const std::size_t numberEnd =
        isNumberArgumentCode(code) ? numberArgumentEnd(text, i + 2) : i + 2;
    if (numberEnd > i + 2) {
      // A number ends its code where it ends, its semicolon dropped when there is one: a
      // writer that leaves the semicolon out must not lose the text up to a later one.
      i = numberEnd < text.size() && text[numberEnd] == ';' ? numberEnd + 1 : numberEnd;
    } else if (isArgumentCode(code)) {
      const std::size_t semicolon = text.find(';', i + 2);
      if (semicolon != std::string_view::npos) {
        i = semicolon + 1;
      } else {
        out.push_back('\\');
        out.push_back(code);
        i += 2;
      }
    } else if (isToggleCode(code)) {
      i += 2;
    } else if (code == 'P' || code == 'X' || code == 'N') {
      // A paragraph, a break in a dimension's text or a column break: a text laid out in one
      // column goes on on the next line.
      out.push_back('\n');
      i += 2;
    } else if (code == 'S' || code == 's') {
      const std::size_t semicolon = text.find(';', i + 2);
      if (semicolon != std::string_view::npos) {
        for (std::size_t k = i + 2; k < semicolon; ++k) {
          out.push_back(text[k] == '#' || text[k] == '^' ? '/' : text[k]);
        }
        i = semicolon + 1;
      } else {
        out.append("\\S");
        i += 2;
      }
    } else if (code == 'U') {
      // Surrogates are refused here; a later pass of decodeUnicodeEscapes may pair them.
      const std::optional<std::uint32_t> value = escapeAt(text, i);
      if (value && *value != 0 && !isHighSurrogate(*value) && !isLowSurrogate(*value)) {
        appendUtf8(out, *value);
        i += kEscapeBytes;
      } else {
        out.append("\\U");
        i += 2;
      }
    } else if (code == '\\' || code == '{' || code == '}') {
      out.push_back(code);
      i += 2;
    } else if (code == '~') {
      out.push_back(' ');
      i += 2;
    } else {
      out.push_back('\\');
      out.push_back(code);
      i += 2;
    }
  }
  return drawnPercentCodes(out);
}

std::string drawnCadText(std::string_view text, bool mtext) {
  // Stripping decodes the escapes outside the surrogate range and resolves the "%%" codes;
  // what stays is the pairs of surrogate escapes.
  if (mtext) return decodeUnicodeEscapes(stripMTextFormatting(text));
  return drawnPercentCodes(decodeUnicodeEscapes(text));
}

}  // namespace kv
