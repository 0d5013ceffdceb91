// Loading a DXF file: bytes, pairs (from ASCII or binary DXF), then the code-page pass.
#include "dxf/dxf_text_loader.h"

#include <cstdint>
#include <exception>
#include <span>

#include "dxf/internal/binary_tokenizer.h"
#include "dxf/internal/text_encoding.h"
#include "dxf/internal/tokenizer.h"

namespace kv {

bool loadDxfText(const std::filesystem::path& path, std::vector<DxfGroup>& out,
                 std::shared_ptr<const platform::FileBytes>& text, std::string* error,
                 std::uint32_t workers, std::string* warning) {
  if (warning) warning->clear();
  try {
    const std::size_t first = out.size();
    text =
        std::make_shared<const platform::FileBytes>(dxf_internal::readDxfFileBytes(path, workers));
    if (dxf_internal::isBinaryDxf(text->view())) {
      // The pairs borrow the values' text, which holds every string of the file: its bytes go.
      const std::string_view bytes = text->view();
      text = std::make_shared<const platform::FileBytes>(dxf_internal::tokenizeBinaryDxfPairs(
          std::as_bytes(std::span(bytes.data(), bytes.size())), out));
    } else {
      dxf_internal::tokenizeDxfPairs(text->view(), out, workers);
    }
    // Only this file's pairs count; out may already hold another file's.
    const std::span<DxfGroup> loaded(out.data() + first, out.size() - first);
    const dxf_internal::DxfCodePage codePage = dxf_internal::dxfCodePage(loaded);
    // Only values holding a byte of 0x80 or above change, and most files hold none at all.
    // The code page only matters, and is only named in a warning, where text is converted.
    if (dxf_internal::hasHighByte(text->view()) &&
        dxf_internal::convertDxfTextToUtf8(loaded, codePage) != 0 && warning)
      *warning = dxf_internal::dxfCodePageWarning(codePage);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool loadDxfText(const std::filesystem::path& path, std::vector<DxfGroup>& out,
                 std::string* error) {
  const std::size_t first = out.size();
  std::shared_ptr<const platform::FileBytes> text;
  const bool loaded = loadDxfText(path, out, text, error);
  // The bytes go with this call, so every value borrowed from them becomes a copy of its own.
  for (std::size_t i = first; i < out.size(); ++i)
    out[i].value = DxfValue(out[i].value.view());
  return loaded;
}

}  // namespace kv
