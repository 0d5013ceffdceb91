// The "KVREV01" revision state: everything a checkpoint must bring back that the native image
// does not hold (references, linked projections, plot styles, drawing settings, layout
// viewports, the text font, the imported DIMSTYLE table and how points are drawn), as an
// in-memory byte string.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

class Document;

struct RevisionStateCodec {
  // Always version 9. Throws std::runtime_error with a fixed message for content the decoder
  // would refuse.
  static std::vector<std::uint8_t> encode(const Document& document);
  // Reads versions 5 to 9 into a new document that already holds the checkpoint's native
  // image; overwrites every field the state carries. Throws std::runtime_error with a fixed
  // message on the first fault, leaving the target partly filled: decode into a scratch
  // document only.
  static void decode(std::span<const std::uint8_t> bytes, Document& target);
};

}  // namespace kv
