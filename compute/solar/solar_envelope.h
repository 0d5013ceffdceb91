// The envelope of a sealed solar-cache record: the tag "10PIZLOS", the body length, a
// compression flag, then the body stored or zlib-compressed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv {

inline constexpr std::size_t kSolarEnvelopeHeaderBytes = 24;
// Bodies of this size or less are stored as they are.
inline constexpr std::size_t kSolarEnvelopeStoreLimit = 1024;
// A declared body beyond the largest key and record the cache takes (plus their lengths).
inline constexpr std::uint64_t kSolarEnvelopeMaxBodyBytes = 268'435'472;

std::vector<std::uint8_t> encodeSolarEnvelope(std::span<const std::uint8_t> body);

// Replaces the envelope by its body; false (bytes unspecified) when it is not a valid envelope.
bool decodeSolarEnvelope(std::vector<std::uint8_t>& bytes);

}  // namespace kv
