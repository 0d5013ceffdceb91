#include "render/chrome/text_conversions.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "platform/codepage/codepage.h"

namespace kv::ui {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::uint32_t kKoreanCodePage = 949;

// How many bytes a sequence starting with this lead byte claims; a stray continuation byte or
// a byte that never leads claims itself alone.
std::size_t claimedLength(unsigned char lead) {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 1;
}

// An ill-formed sequence is the lead byte with the continuation bytes that follow it, up to
// the length it claims: an encoded surrogate (ED A0 80) or an overlong form is one character
// gone wrong and shows as one replacement.
std::size_t illFormedLength(std::string_view text, std::size_t at) {
  const std::size_t claimed =
      std::min(claimedLength(static_cast<unsigned char>(text[at])), text.size() - at);
  std::size_t length = 1;
  while (length < claimed && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

std::string replaceIllFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Decoded decoded = decodeUtf8At(text, at);
    if (decoded.length != 0) {
      out.append(text.substr(at, decoded.length));
      at += decoded.length;
      continue;
    }
    out.append(kReplacementCharacter);
    at += illFormedLength(text, at);
  }
  return out;
}

std::string convert(std::string_view text, Utf8Conversion mode) {
  if (text.empty()) return {};
  if (isValidUtf8(text)) return std::string(text);
  if (mode == Utf8Conversion::Strict) return {};
  return replaceIllFormed(text);
}

}  // namespace

std::string utf8ToWide(std::string_view text, Utf8Conversion mode) {
  return convert(text, mode);
}

std::string utf8ToWideStrict(std::string_view text) {
  return convert(text, Utf8Conversion::Strict);
}

// A lenient conversion of a non-empty text is never empty, so no third fallback is needed.
std::string widenUtf8(std::string_view text) {
  std::string strict = convert(text, Utf8Conversion::Strict);
  if (!strict.empty() || text.empty()) return strict;
  return convert(text, Utf8Conversion::Lenient);
}

std::string widenScriptText(std::string_view text) {
  if (text.empty()) return {};
  if (isValidUtf8(text)) return std::string(text);
  std::string korean;
  if (platform::decodeCodePage(text, kKoreanCodePage, korean) && !korean.empty()) return korean;
  return widenUtf8(text);
}

std::string wideToUtf8(std::string_view text, Utf8Conversion mode) {
  return convert(text, mode);
}

std::string narrowToUtf8(std::string_view text) {
  return widenUtf8(text);
}

std::string toAsciiOnly(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 128) out.push_back(c);
  return out;
}

}  // namespace kv::ui
