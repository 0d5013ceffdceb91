// Loading a DXF file: bytes, pairs, then the code-page pass.
#include "dxf/dxf_text_loader.h"

#include <exception>
#include <span>

#include "dxf/internal/text_encoding.h"
#include "dxf/internal/tokenizer.h"

namespace kv {

bool loadDxfText(const std::filesystem::path& path, std::vector<DxfGroup>& out,
                 std::string* error) {
  try {
    const std::size_t first = out.size();
    {
      const std::string bytes = dxf_internal::readDxfFileBytes(path);
      dxf_internal::tokenizeDxfPairs(bytes, out);
    }  // the raw bytes go before the text pass runs
    // Only this file's pairs count; out may already hold another file's.
    const std::span<DxfGroup> loaded(out.data() + first, out.size() - first);
    dxf_internal::convertDxfTextToUtf8(loaded, dxf_internal::dxfCodePage(loaded));
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace kv
