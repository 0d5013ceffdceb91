// libFuzzer target for dropped "text/uri-list" data: every name that comes out is an absolute,
// well-formed UTF-8 path without NUL and within the length limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/utf8.h"
#include "core/path/dropped_file_uris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> paths = kv::parseDroppedFileUris(list);
  if (paths.size() > kv::kMaxDroppedUris) std::abort();
  for (const std::string& path : paths) {
    if (path.empty() || path.front() != '/') std::abort();
    if (path.find('\0') != std::string::npos || !kv::isValidUtf8(path)) std::abort();
    if (path.size() > 4 * kv::kMaxDroppedNameUnits) std::abort();
  }
  return 0;
}
