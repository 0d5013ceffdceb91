// libFuzzer target for the "OSTXREF1" reference database reader: any image is refused or read,
// and whatever reads writes back to an image that reads and writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tests/fuzz/xref_inputs_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kv::fuzz::xrefTreeDbInputHolds(std::as_bytes(std::span(data, size)))) std::abort();
  return 0;
}
