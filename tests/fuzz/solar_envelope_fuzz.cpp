// libFuzzer target for the solar cache envelope: any bytes decode or are refused, and a body that
// decodes comes back unchanged through encoding and decoding again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compute/solar/solar_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (!kv::decodeSolarEnvelope(bytes)) return 0;
  std::vector<std::uint8_t> again = kv::encodeSolarEnvelope(bytes);
  if (!kv::decodeSolarEnvelope(again) || again != bytes) std::abort();
  return 0;
}
