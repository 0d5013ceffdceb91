// Lower-case hex encoding and strict decoding, of lower case or of either.
#include "core/hash/hex.h"

namespace kv {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Value of a lower-case hex digit, or -1.
int lowerHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int eitherCaseHexValue(char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return lowerHexValue(c);
}

std::optional<std::string> decodeHexWith(std::string_view text, int (*digit)(char)) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes(text.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<char>((high << 4) | low);
  }
  return bytes;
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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto value = std::to_integer<unsigned>(bytes[i]);
    text[2 * i] = kHexDigits[value >> 4];
    text[2 * i + 1] = kHexDigits[value & 0xF];
  }
  return text;
}

std::string hexEncodeLower(std::string_view bytes) {
  return hexEncodeLower(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::optional<std::string> decodeHex(std::string_view text) {
  return decodeHexWith(text, lowerHexValue);
}

std::optional<std::string> decodeHexEitherCase(std::string_view text) {
  return decodeHexWith(text, eitherCaseHexValue);
}

bool isSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (lowerHexValue(c) < 0) return false;
  return true;
}

}  // namespace kv
