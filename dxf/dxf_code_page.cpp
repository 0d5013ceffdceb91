// Code-page names of DXF headers and strict, round-trip-checked transcoding of DXF text values.
#include "dxf/dxf_code_page.h"

#include <array>
#include <limits>

#include "core/encoding/utf8.h"
#include "platform/codepage/codepage.h"

namespace kv {
namespace {

constexpr std::uint32_t kUtf8CodePage = 65001;

// The code pages DXF producers name and the converter can decode exactly.
constexpr std::array<std::uint32_t, 18> kSupportedCodePages = {
    437,  850,  866,  874,  932,  936,  949,  950,  1250,
    1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, kUtf8CodePage};

// One value is converted in one piece; larger values are not text a drawing holds.
constexpr std::size_t kMaxTranscodeBytes = 2147483647;

}  // namespace

std::uint32_t codePageForDwgCodePage(std::string_view value) {
  if (value == "UTF-8" || value == "UTF8" || value == "ANSI_65001") return kUtf8CodePage;
  std::string_view digits;
  if (value.size() >= 5 && value.starts_with("ANSI_")) {
    digits = value.substr(5);
  } else if (value.size() >= 3 && value.starts_with("DOS")) {
    digits = value.substr(3);
  } else if (value.size() >= 2 && value.starts_with("CP")) {
    digits = value.substr(2);
  } else {
    return 0;
  }
  if (digits.empty()) return 0;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  for (std::uint32_t supported : kSupportedCodePages)
    if (supported == number) return supported;
  return 0;
}

bool transcodeToUtf8(std::string_view bytes, std::uint32_t codePage, std::string& out) {
  out.clear();
  if (codePage == kUtf8CodePage || codePage == 0) {
    if (!isValidUtf8(bytes)) return false;
    out.assign(bytes);
    return true;
  }
  if (bytes.empty()) return true;
  if (bytes.size() > kMaxTranscodeBytes) return false;
  std::string utf8;
  if (!platform::decodeCodePage(bytes, codePage, utf8) || utf8.empty()) return false;
  // Decoding alone may fold distinct byte sequences together; accept only what encodes back to
  // the very same bytes.
  std::string back;
  if (!platform::encodeCodePage(utf8, codePage, back) || back != bytes) return false;
  if (!isValidUtf8(utf8)) return false;
  out = std::move(utf8);
  return true;
}

}  // namespace kv
