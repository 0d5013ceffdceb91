// libFuzzer target for the code-page pass over a DXF file's pairs: whatever the text, the pass
// either refuses it with the message of an invalid byte or leaves every text value valid UTF-8,
// and only an unknown $DWGCODEPAGE, read as ANSI_1252, is named in a warning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/utf8.h"
#include "dxf/dxf_group.h"
#include "dxf/internal/text_encoding.h"
#include "dxf/internal/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace internal = kv::dxf_internal;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kv::DxfGroup> pairs;
  try {
    internal::tokenizeDxfPairs(text, pairs, 1);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const internal::DxfCodePage codePage = internal::dxfCodePage(pairs);
  const bool unknown = codePage.source == internal::DxfCodePage::Source::kUnknownName;
  if (unknown !=
      (codePage.number == internal::kDefaultDxfCodePage && !codePage.unknownName.empty()))
    std::abort();
  if (internal::dxfCodePageWarning(codePage).empty() == unknown) std::abort();
  try {
    internal::convertDxfTextToUtf8(pairs, codePage);
  } catch (const std::runtime_error& e) {
    if (!std::string_view(e.what()).starts_with("invalid DXF text encoding in group "))
      std::abort();
    return 0;
  }
  for (const kv::DxfGroup& pair : pairs) {
    if (internal::isDxfTextGroupCode(pair.code) && !kv::isValidUtf8(pair.value.view()))
      std::abort();
  }
  return 0;
}
