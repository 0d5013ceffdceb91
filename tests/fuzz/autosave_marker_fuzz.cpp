// libFuzzer target for ".kvauto" marker text: a marker that reads must write back to text that
// reads as the same two numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document_io/autosave/autosave_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::AutosaveMarker marker;
  if (!kv::parseAutosaveMarker(text, marker)) return 0;
  kv::AutosaveMarker again;
  if (!kv::parseAutosaveMarker(kv::formatAutosaveMarker(marker), again)) std::abort();
  if (again.seconds != marker.seconds || again.size != marker.size) std::abort();
  return 0;
}
