// Lower-case hex encoding and strict decoding, of lower case or of either.
#include "core/hash/hex.h"

#include <array>
#include <cstring>

#include "core/encoding/hex_digit.h"

namespace kv {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of every lower-case hex digit, -1 for every other byte.
constexpr std::array<signed char, 256> kLowerHexValues = [] {
  std::array<signed char, 256> values{};
  for (std::size_t c = 0; c < 256; ++c) {
    values[c] = -1;
    if (c >= '0' && c <= '9') values[c] = static_cast<signed char>(c - '0');
    if (c >= 'a' && c <= 'f') values[c] = static_cast<signed char>(c - 'a' + 10);
  }
  return values;
}();

int lowerHexValue(char c) {
  return kLowerHexValues[static_cast<unsigned char>(c)];
}

// The two digits of every byte value, so that a byte costs one copy of two characters.
constexpr std::array<char, 512> kHexPairs = [] {
  std::array<char, 512> pairs{};
  for (std::size_t value = 0; value < 256; ++value) {
    pairs[2 * value] = kHexDigits[value >> 4];
    pairs[2 * value + 1] = kHexDigits[value & 0xF];
  }
  return pairs;
}();

void writeHexLower(char* out, const std::byte* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(out + 2 * i, &kHexPairs[2 * std::to_integer<std::size_t>(bytes[i])], 2);
}

// Appends the bytes of `text` read with `digit`; on a bad digit or an odd length `out` is left as
// it was.
bool appendDecodedHexWith(std::string& out, std::string_view text, int (*digit)(char)) {
  if (text.size() % 2 != 0) return false;
  const std::size_t at = out.size();
  out.resize(at + text.size() / 2);
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      out.resize(at);
      return false;
    }
    out[at + i] = static_cast<char>((high << 4) | low);
  }
  return true;
}

}  // namespace

std::string hex16(std::uint64_t value) {
  std::string text(16, '0');
  for (int i = 15; i >= 0 && value != 0; --i, value >>= 4)
    text[i] = kHexDigits[value & 0xF];
  return text;
}

std::string hexEncodeLower(std::span<const std::byte> bytes) {
  std::string text(bytes.size() * 2, '\0');
  writeHexLower(text.data(), bytes.data(), bytes.size());
  return text;
}

std::string hexEncodeLower(std::string_view bytes) {
  return hexEncodeLower(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

void appendHexLower(std::string& text, std::string_view bytes) {
  const std::size_t at = text.size();
  text.resize(at + bytes.size() * 2);
  writeHexLower(text.data() + at, reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
}

std::optional<std::string> decodeHex(std::string_view text) {
  std::string bytes;
  if (!appendDecodedHex(bytes, text)) return std::nullopt;
  return bytes;
}

std::optional<std::string> decodeHexEitherCase(std::string_view text) {
  std::string bytes;
  if (!appendDecodedHexWith(bytes, text, hexDigitValue)) return std::nullopt;
  return bytes;
}

bool appendDecodedHex(std::string& out, std::string_view text) {
  return appendDecodedHexWith(out, text, lowerHexValue);
}

bool isSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (lowerHexValue(c) < 0) return false;
  return true;
}

}  // namespace kv
