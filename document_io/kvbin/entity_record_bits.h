// The bits and names an entity record of the native file shares between its writer and reader.
#pragma once

#include <cstdint>

namespace kv::kvbin_record {

// The style word: its low byte is the plot-style colour index; the second-byte bit marks
// generated output, the reserved bits must be clear, and the top bit says the current layout.
inline constexpr std::uint16_t kWordHasSecondByte = 0x0100;
inline constexpr std::uint16_t kWordReservedBits = 0x7E00;
inline constexpr std::uint16_t kWordCurrentLayout = 0x8000;
// What a path body holds beside its points.
inline constexpr std::uint8_t kPathHasVertices = 0x1;
inline constexpr std::uint8_t kPathHasSpline = 0x2;
// Options of the source dimension style lie in this range; -1 means unset.
inline constexpr std::int32_t kMaxDimensionOption = 65535;
// The dimension style a compact dimension record stands in.
inline constexpr const char* kStandardStyle = "Standard";

}  // namespace kv::kvbin_record
