// libFuzzer target for the DXF HATCH decoder: any record is refused with one of its two reasons,
// quarantined by an exception, or decoded into loops and valid families whose segments stay
// within the cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/dxf/entities/hatch_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::test::runHatchFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
