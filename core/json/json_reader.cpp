// Single-pass recursive-descent JSON reader with byte, depth and node limits.
#include "core/json/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <utility>

#include "core/encoding/hex_digit.h"
#include "core/encoding/utf8.h"
#include "core/json/json_value.h"

namespace kv {
namespace {

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Works on the reader's fields directly so that `position` always names where a fault was
// found. Every step returns false after recording its message; nothing throws for bad input.
class Parser {
 public:
  Parser(JsonReader& reader, std::string_view keptKey)
      : reader_(reader),
        keptKey_(keptKey),
        bytes_(reinterpret_cast<const unsigned char*>(reader.text.data())),
        size_(reader.text.size()) {}

  // Starts at the reader's current position and adds to its current nodeCount. Neither is reset
  // here, which is why a reader serves a single parse. The length check comes first, so an
  // oversized input is refused before any byte is examined.
  bool parseDocument(JsonValue& out) {
    if (size_ > reader_.byteLimit) return fail("JSON frame exceeds byte limit");
    skipWhitespace();
    if (!parseValue(out, 0)) return false;
    skipWhitespace();
    if (!atEnd()) return fail("trailing bytes after JSON value");
    return true;
  }

  const char* message() const { return message_; }
  std::string_view keptText() const { return keptText_; }

 private:
  // Returns false so that a caller can record the fault and leave in one statement. Only the
  // pointer is stored, so the message must be a string literal or otherwise outlive the parser.
  bool fail(const char* message) {
    message_ = message;
    return false;
  }

  bool atEnd() const { return reader_.position >= size_; }
  // Reads without a bounds check; atEnd() must have been ruled out first.
  unsigned char peek() const { return bytes_[reader_.position]; }

  void skipWhitespace() {
    std::uint64_t pos = reader_.position;
    while (pos < size_ && (bytes_[pos] == ' ' || bytes_[pos] == '\t' || bytes_[pos] == '\n' ||
                           bytes_[pos] == '\r')) {
      ++pos;
    }
    reader_.position = pos;
  }

  // On a mismatch the position stays where it was, so parseValue can still hand the same byte to
  // parseNumber.
  bool matchLiteral(std::string_view literal) {
    if (size_ - reader_.position < literal.size()) return false;
    if (reader_.text.substr(reader_.position, literal.size()) != literal) return false;
    reader_.position += literal.size();
    return true;
  }

  // Both limits are checked before the value is read, so the depth limit also bounds the recursion
  // through parseArray and parseObject. With depthLimit 1, "[[]]" is accepted, while "[[1]]" fails
  // because the 1 sits at depth 2. On success the position is just past the value's last byte,
  // with no trailing whitespace consumed.
  bool parseValue(JsonValue& out, std::uint64_t depth) {
    if (depth > reader_.depthLimit) return fail("JSON nesting limit exceeded");
    if (++reader_.nodeCount > reader_.nodeLimit) return fail("JSON node limit exceeded");
    skipWhitespace();
    if (atEnd()) return fail("unexpected end of JSON");
    switch (peek()) {
      case '"': {
        std::string text;
        if (!parseString(text)) return false;
        out = JsonValue(std::move(text));
        return true;
      }
      case '[':
        return parseArray(out, depth);
      case '{':
        return parseObject(out, depth);
      case 't':
        if (matchLiteral("true")) {
          out = JsonValue(true);
          return true;
        }
        break;
      case 'f':
        if (matchLiteral("false")) {
          out = JsonValue(false);
          return true;
        }
        break;
      case 'n':
        if (matchLiteral("null")) {
          out = JsonValue();
          return true;
        }
        break;
      default:
        break;
    }
    // Misspelt literals and stray characters end up here too, so "tru" is reported as an invalid
    // number at its first letter.
    return parseNumber(out);
  }

  void skipDigits() {
    while (!atEnd() && isDigit(peek()))
      ++reader_.position;
  }

  // The JSON grammar is walked by hand first, because from_chars alone would also take forms such
  // as "inf", "nan" or "1.".
  bool parseNumber(JsonValue& out) {
    const std::uint64_t start = reader_.position;
    if (peek() == '-') {
      ++reader_.position;
      if (atEnd()) return fail("truncated number");
    }
    // A leading zero ends the integer part. In "012" the number is 0, and the caller then fails on
    // the 1 as a trailing byte or a missing separator.
    if (peek() == '0') {
      ++reader_.position;
    } else if (peek() >= '1' && peek() <= '9') {
      skipDigits();
    } else {
      return fail("invalid number");
    }
    if (!atEnd() && peek() == '.') {
      ++reader_.position;
      if (atEnd() || !isDigit(peek())) return fail("invalid fraction");
      skipDigits();
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++reader_.position;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++reader_.position;
      if (atEnd() || !isDigit(peek())) return fail("invalid exponent");
      skipDigits();
    }
    const char* first = reader_.text.data() + start;
    const char* last = reader_.text.data() + reader_.position;
    double number = 0.0;
    const auto [end, ec] = std::from_chars(first, last, number, std::chars_format::general);
    // Catches numbers that are well formed but too large for a double, such as 1e400. The position
    // is already past the number, so the reported offset is its end.
    if (ec != std::errc() || end != last || !std::isfinite(number)) {
      return fail("number is not finite/representable");
    }
    out = JsonValue(number);
    return true;
  }

  // Appends the unescaped text to out. The opening quote is checked here because parseObject calls
  // this for keys without looking at the byte first.
  bool parseString(std::string& out) {
    if (atEnd() || peek() != '"') return fail("expected string");
    ++reader_.position;
    for (;;) {
      // Plain printable ASCII is copied in runs; everything else is handled byte by byte.
      std::uint64_t pos = reader_.position;
      const std::uint64_t runStart = pos;
      while (pos < size_ && bytes_[pos] >= 0x20 && bytes_[pos] < 0x80 && bytes_[pos] != '"' &&
             bytes_[pos] != '\\') {
        ++pos;
      }
      out.append(reader_.text.data() + runStart, pos - runStart);
      reader_.position = pos;
      if (atEnd()) return fail("unterminated string");
      const unsigned char c = peek();
      if (c == '"') {
        ++reader_.position;
        return true;
      }
      // After a run the byte is a quote, a backslash, a control character or at least 0x80, so the
      // last branch sees nothing but possible UTF-8 lead bytes.
      if (c == '\\') {
        if (!parseEscape(out)) return false;
      } else if (c < 0x20) {
        return fail("unescaped control character in string");
      } else if (!copyUtf8Sequence(out)) {
        return false;
      }
    }
  }

  // Checks one multi-byte character and copies its bytes unchanged. The lead byte gives the number
  // of continuation bytes and the top bits, and each continuation adds six more: E2 82 AC goes
  // from 0x2 to 0x82 to 0x20AC. C0 and C1 could only start overlong forms, and F5 upwards would
  // exceed 0x10FFFF, so none of them is a valid lead.
  bool copyUtf8Sequence(std::string& out) {
    const std::uint64_t lead = reader_.position;
    const unsigned char first = bytes_[lead];
    std::uint64_t extra = 0;
    std::uint32_t codePoint = 0;
    if (first >= 0xC2 && first <= 0xDF) {
      extra = 1;
      codePoint = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
      extra = 2;
      codePoint = first & 0x0Fu;
    } else if (first >= 0xF0 && first <= 0xF4) {
      extra = 3;
      codePoint = first & 0x07u;
    } else {
      return fail("invalid UTF-8 lead byte in string");
    }
    // Must come before the loop, which reads the continuation bytes without checking the end.
    if (size_ - lead - 1 < extra) return fail("truncated UTF-8 sequence in string");
    for (std::uint64_t i = 1; i <= extra; ++i) {
      const unsigned char next = bytes_[lead + i];
      if ((next & 0xC0u) != 0x80u) {
        reader_.position = lead + i;
        return fail("invalid UTF-8 continuation byte in string");
      }
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // The lead byte ranges still let through E0 80 80 (overlong), ED A0 80 (surrogate 0xD800) and
    // F4 90 80 80 (0x110000). Two-byte forms need no test, since C2 80 already gives 0x80.
    const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) {
      return fail("invalid UTF-8 code point in string");
    }
    out.append(reader_.text.data() + lead, extra + 1);
    reader_.position = lead + extra + 1;
    return true;
  }

  bool parseEscape(std::string& out) {
    ++reader_.position;  // The backslash.
    if (atEnd()) return fail("truncated string escape");
    char resolved = 0;
    switch (peek()) {
      case '"':
        resolved = '"';
        break;
      case '/':
        resolved = '/';
        break;
      case '\\':
        resolved = '\\';
        break;
      case 'b':
        resolved = '\b';
        break;
      case 'f':
        resolved = '\f';
        break;
      case 'n':
        resolved = '\n';
        break;
      case 'r':
        resolved = '\r';
        break;
      case 't':
        resolved = '\t';
        break;
      case 'u':
        ++reader_.position;
        // The position is now at the first hexadecimal digit, and parseUnicodeEscape advances past
        // the rest itself.
        return parseUnicodeEscape(out);
      default:
        return fail("invalid string escape");
    }
    out.push_back(resolved);
    ++reader_.position;
    return true;
  }

  // Four hexadecimal digits of either case; false when any is not one.
  bool readHexUnit(std::uint32_t& unit) {
    // The caller must have made sure that four bytes remain. The position moves only when all four
    // are digits, so a fault is reported at the start of the unit.
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
      const int digit = hexDigitValue(bytes_[reader_.position + i]);
      if (digit < 0) return false;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    unit = value;
    reader_.position += 4;
    return true;
  }

  bool parseUnicodeEscape(std::string& out) {
    // Faults in a unit are reported at its first hexadecimal digit.
    const std::uint64_t unitAt = reader_.position;
    if (size_ - unitAt < 4) return fail("truncated unicode escape");
    std::uint32_t unit = 0;
    if (!readHexUnit(unit)) return fail("invalid unicode escape");
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      reader_.position = unitAt;
      return fail("unpaired low surrogate");
    }
    std::uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Six bytes are the length of a complete second escape, so this one check covers the two
      // reads beside it and the four digits read below.
      if (size_ - reader_.position < 6 || bytes_[reader_.position] != '\\' ||
          bytes_[reader_.position + 1] != 'u') {
        return fail("unpaired high surrogate");
      }
      reader_.position += 2;
      const std::uint64_t lowAt = reader_.position;
      std::uint32_t low = 0;
      if (!readHexUnit(low) || low < 0xDC00 || low > 0xDFFF) {
        reader_.position = lowAt;
        return fail("invalid low surrogate");
      }
      // Each surrogate carries ten bits. For D83D DE00 this is 0x10000 + 0x3D * 0x400 + 0x200 =
      // 0x1F600.
      codePoint = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
    }
    appendUtf8(out, codePoint);
    return true;
  }

  bool parseArray(JsonValue& out, std::uint64_t depth) {
    ++reader_.position;  // '['
    skipWhitespace();
    JsonValue::Array elements;
    if (!atEnd() && peek() == ']') {
      ++reader_.position;
      out = JsonValue(std::move(elements));
      return true;
    }
    for (;;) {
      // The element is parsed in place; the reference stays valid because nothing else is added to
      // this vector until the call returns. After a comma a value is required, so "[1,]" fails
      // here on the bracket.
      if (!parseValue(elements.emplace_back(), depth + 1)) return false;
      skipWhitespace();
      if (atEnd()) return fail("unterminated array");
      const unsigned char c = peek();
      if (c == ']') break;
      if (c != ',') return fail("expected ',' or ']'");
      ++reader_.position;
      skipWhitespace();
    }
    ++reader_.position;  // ']'
    out = JsonValue(std::move(elements));
    return true;
  }

  bool parseObject(JsonValue& out, std::uint64_t depth) {
    ++reader_.position;  // '{'
    skipWhitespace();
    JsonValue::Object members;
    if (!atEnd() && peek() == '}') {
      ++reader_.position;
      out = JsonValue(std::move(members));
      return true;
    }
    for (;;) {
      std::string key;
      // Also refuses a trailing comma, as the closing brace is not a quote.
      if (!parseString(key)) return false;
      skipWhitespace();
      if (atEnd() || peek() != ':') return fail("expected ':'");
      ++reader_.position;
      skipWhitespace();
      // Taken after the whitespace is skipped, so the kept text starts at the value's first byte.
      const std::uint64_t valueStart = reader_.position;
      JsonValue member;
      if (!parseValue(member, depth + 1)) return false;
      // Only members of the top-level object qualify; a nested member with the same key is
      // ignored. An empty keptKey_ switches this off.
      if (depth == 0 && !keptKey_.empty() && key == keptKey_) {
        keptText_ = reader_.text.substr(valueStart, reader_.position - valueStart);
      }
      // Keys compare after unescaping, so "a" and "\u0061" collide here.
      if (!members.try_emplace(std::move(key), std::move(member)).second) {
        return fail("duplicate object key");
      }
      skipWhitespace();
      if (atEnd()) return fail("unterminated object");
      const unsigned char c = peek();
      if (c == '}') break;
      if (c != ',') return fail("expected ',' or '}'");
      ++reader_.position;
      skipWhitespace();
    }
    ++reader_.position;  // '}'
    out = JsonValue(std::move(members));
    return true;
  }

  JsonReader& reader_;
  std::string_view keptKey_;
  const unsigned char* bytes_;
  std::uint64_t size_;
  const char* message_ = "";
  // A slice of the reader's text, not a copy, so it is valid only as long as that text.
  std::string_view keptText_;
};

}  // namespace

bool JsonReader::parse(JsonValue& out, std::string* error) {
  std::string_view ignored;
  // The empty key means that no member text is kept.
  return parseKeepingMember(out, {}, &ignored, error);
}

bool JsonReader::parseKeepingMember(JsonValue& out, std::string_view key,
                                    std::string_view* memberText, std::string* error) {
  Parser parser(*this, key);
  // Parsed into a local value so that a failure halfway leaves the caller's out as it was.
  JsonValue value;
  if (parser.parseDocument(value)) {
    out = std::move(value);
    *memberText = parser.keptText();
    return true;
  }
  if (error != nullptr) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), position);
    *error = parser.message();
    *error += " at byte ";
    error->append(digits, result.ptr);
  }
  return false;
}

}  // namespace kv
