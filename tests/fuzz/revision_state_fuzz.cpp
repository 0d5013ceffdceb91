// libFuzzer target for the revision state decoder: any input must be refused with an exception
// or decoded; whatever decodes must encode, and that state must decode (over the decoded
// document) and encode back byte for byte, so the encoder never produces a state the decoder
// refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "document/document.h"
#include "document_io/revision/revision_state_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::Document decoded;
  try {
    kv::RevisionStateCodec::decode(std::span<const std::uint8_t>(data, size), decoded);
  } catch (const std::exception&) {
    return 0;
  }
  const std::vector<std::uint8_t> first = kv::RevisionStateCodec::encode(decoded);
  // Decoded over a copy: a cleared region flag keeps the box the target already holds.
  kv::Document again = decoded;
  kv::RevisionStateCodec::decode(first, again);
  if (kv::RevisionStateCodec::encode(again) != first) std::abort();
  return 0;
}
