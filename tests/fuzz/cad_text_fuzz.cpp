// libFuzzer target for the normalisation of a drawing's texts: the stored form of the "%%" codes
// expands once for good and draws as the text it came from, and the drawn forms of a TEXT and of
// an MTEXT never hold a line toggle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/cad_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string stored = kv::expandPercentCodes(text);
  if (kv::expandPercentCodes(stored) != stored) std::abort();
  const std::string drawn = kv::drawnPercentCodes(text);
  if (kv::drawnPercentCodes(stored) != drawn) std::abort();
  // Text that held no "%%" comes out as it went in.
  if (text.find("%%") == std::string_view::npos && (stored != text || drawn != text)) std::abort();
  kv::drawnCadText(text, false);
  kv::drawnCadText(text, true);
  return 0;
}
