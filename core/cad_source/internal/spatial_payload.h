// Decoding of the spatial-metadata payload that also reports where each field's values lie.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/cad_source/spatial_source.h"

namespace kv::internal {

// Decodes the payload bytes. When valueOffsets is given it receives, per field, the byte offset
// of the field's first value. Throws std::runtime_error with the decoder's fixed messages.
std::vector<SpatialSourceField> decodeSpatialPayload(std::span<const std::byte> payload,
                                                     std::vector<std::size_t>* valueOffsets);

}  // namespace kv::internal
