/*
 * Builds a file address byte by byte, copying the plain bytes and escaping the others, so
 * multi-byte characters become several escapes.
 */
#include "core/path/file_uri.h"

namespace kv {
namespace {

bool isKeptByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string fileUriOf(const std::filesystem::path& absolutePath) {
  if (!absolutePath.is_absolute()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : absolutePath.native()) {
    // Bytes from 0x80 up may be negative as char; unsigned, 0xC3 indexes kHex at 12 and 3, giving
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (isKeptByte(byte)) {
      uri += c;
      continue;
    }
    uri += '%';
    uri += kHex[byte >> 4];
    uri += kHex[byte & 0xF];
  }
  return uri;
}

}  // namespace kv
