// Path hashing over UTF-16 units decoded exactly from the UTF-8 file-system path.
#include "kalvdb/sealed_store/path_key.h"

#include <string>
#include <string_view>

#include "core/hash/fnv1a.h"

namespace kv {

namespace {

std::uint64_t feedUnit(std::uint64_t hash, std::uint16_t unit) {
  // The unit is split by mask and shift, so the hash does not depend on the machine's byte order.
  const std::byte bytes[2] = {static_cast<std::byte>(unit & 0xFF),
                              static_cast<std::byte>(unit >> 8)};
  return fnv1a64Update(hash, bytes);
}

// Length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when malformed.
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // The tighter bounds on the second byte reject overlong forms after 0xE0 and the surrogates
    // U+D800 to U+DFFF after 0xED.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    // Likewise, 0xF0 excludes overlong forms and 0xF4 anything above U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; testing this first keeps the loop from
  // reading past the end.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  codePoint = value;
  return length;
}

}  // namespace

std::uint64_t hashPathKey(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const std::string root = path.root_name().native();
  std::uint64_t hash = kFnv1a64OffsetBasis;
  std::size_t at = 0;
  for (; at < root.size(); ++at)
    hash = feedUnit(hash, static_cast<unsigned char>(text[at]));
  bool inSeparatorRun = false;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '/' || c == '\\') {
      // Only the first separator of a run is fed, so /a//b and /a/b hash alike.
      if (!inSeparatorRun) hash = feedUnit(hash, u'\\');
      inSeparatorRun = true;
      ++at;
      continue;
    }
    inSeparatorRun = false;
    char32_t codePoint = 0;
    const std::size_t length = decodeOne(text, at, codePoint);
    if (length == 0) {
      // Byte 0xFF becomes the unit 0xDCFF. Decoding resumes one byte later, and since decodeOne
      // rejects encoded surrogates, valid text cannot produce such a unit on its own.
      hash = feedUnit(hash, static_cast<std::uint16_t>(0xDC00 + static_cast<unsigned char>(c)));
      ++at;
      continue;
    }
    if (codePoint >= 0x10000) {
      const char32_t offset = codePoint - 0x10000;
      // Splits the code point into a surrogate pair: U+1F600 has offset 0xF600, giving 0xD800 +
      // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      hash = feedUnit(hash, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
      hash = feedUnit(hash, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      hash = feedUnit(hash, static_cast<std::uint16_t>(codePoint));
    }
    at += length;
  }
  return hash;
}

}  // namespace kv
