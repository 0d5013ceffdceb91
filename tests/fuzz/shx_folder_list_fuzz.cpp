// libFuzzer target for the external SHX folder list "external_shx_folders.txt": input is the
// whole file. At most 16 folders come out, each absolute, normal and listed once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/shx/external_font_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::filesystem::path> folders = kv::shx::readExternalFoldersText(text);
  if (folders.size() > kv::shx::kMaxExternalFontFolders) std::abort();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!folders[i].is_absolute() || folders[i] != folders[i].lexically_normal()) {
      if (folders[i].native() != "/") std::abort();
    }
    for (std::size_t k = 0; k < i; ++k)
      if (folders[k] == folders[i]) std::abort();
  }
  return 0;
}
