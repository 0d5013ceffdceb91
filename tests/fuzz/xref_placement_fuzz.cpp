// libFuzzer target for the attach placement text typed on the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/xref_inputs_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!kv::fuzz::xrefPlacementTextHolds(text)) std::abort();
  return 0;
}
