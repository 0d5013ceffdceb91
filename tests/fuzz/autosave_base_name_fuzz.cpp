// libFuzzer target for autosave base names made from tab names and file names: every name is
// well-formed UTF-8, at most 100 UTF-16 units, free of separators and control characters, and
// never empty, "." or "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/encoding/utf8.h"
#include "document_io/autosave/autosave_names.h"

namespace {

void check(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || !kv::isValidUtf8(name)) std::abort();
  std::size_t units = 0;
  for (std::size_t at = 0; at < name.size();) {
    const kv::Utf8Decoded decoded = kv::decodeUtf8At(name, at);
    if (decoded.codePoint < 32 ||
        std::string_view("/\\:*?\"<>|").find(name[at]) != std::string_view::npos)
      std::abort();
    units += decoded.codePoint >= 0x10000 ? 2 : 1;
    at += decoded.length;
  }
  if (units > 100) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(kv::autosaveBaseName("", text));
  check(kv::autosaveBaseName("/d/" + text, "x"));
  return 0;
}
