// libFuzzer target for the attach placement text typed on the command line: an accepted
// placement is valid, and a refused one leaves the output alone and says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xref/xref_placement_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::XrefPlacementInput input;
  input.x = 7.0;
  std::string error;
  if (kv::parseXrefPlacement(text, {1.0, 2.0}, input, &error)) {
    if (!input.isValid() || !error.empty()) std::abort();
  } else if (input.x != 7.0 || (error.empty() && !text.empty())) {
    std::abort();
  }
  return 0;
}
