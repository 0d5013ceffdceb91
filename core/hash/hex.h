// Hexadecimal text: lower-case encoding of bytes, strict decoding, and the shape of a SHA-256
// digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// Two lower-case digits per byte, high nibble first; empty input gives empty text.
std::string hexEncodeLower(std::span<const std::byte> bytes);
std::string hexEncodeLower(std::string_view bytes);
// The same digits appended to text.
void appendHexLower(std::string& text, std::string_view bytes);

// Pairs of '0'-'9' / 'a'-'f' to bytes. Absent for an odd length or any other character (upper
// case included); empty text gives a present empty result.
std::optional<std::string> decodeHex(std::string_view text);
// The same bytes appended to out; false, with out as it was, where decodeHex is absent.
bool appendDecodedHex(std::string& out, std::string_view text);

// Pairs of '0'-'9', 'a'-'f' or 'A'-'F' to bytes, as the binary groups of DXF files hold them.
// Absent for an odd length or any other character; empty text gives a present empty result.
std::optional<std::string> decodeHexEitherCase(std::string_view text);

// Exactly 16 lower-case hexadecimal digits of value, zero-padded on the left.
std::string hex16(std::uint64_t value);

// Exactly 64 characters of '0'-'9' and 'a'-'f'.
bool isSha256Hex(std::string_view text);

}  // namespace kv
