// Strict UTF-8 validation and conversion to a path.
#include "core/path/utf8_path.h"

#include <stdexcept>
#include <system_error>

#include "platform/paths/windows_path.h"

namespace kv {
namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;  // continuation byte, overlong two-byte lead, or out of range
    }
    if (n - i < length) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::filesystem::path utf8ToPath(std::string_view text) {
  if (text.size() > kMaxUtf8PathBytes) throw std::invalid_argument("utf8ToPath: text too long");
  if (!isValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "utf8ToPath");
  return std::filesystem::path(platform::joinRecordedPath(platform::splitRecordedPath(text)));
}

}  // namespace kv
