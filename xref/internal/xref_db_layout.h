// Sizes, offsets and limits of the "OSTXREF1" reference database image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/hash/fnv1a.h"
#include "xref/reference_paths.h"

namespace kv::xrefdb {

inline constexpr std::string_view kMagic = "OSTXREF1";
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 64;
inline constexpr std::size_t kNodeRecordBytes = 64;
inline constexpr std::size_t kPlacementRecordBytes = 64;
inline constexpr std::size_t kTransformBytes = 48;
inline constexpr std::size_t kClipVertexBytes = 16;
// Vertex counts are stored in 16 bits.
inline constexpr std::size_t kMaxClipVertices = 65535;
// Counts and string offsets are stored in 32 bits; the last offset stays free for the
// terminator of the string that ends there.
inline constexpr std::uint64_t kMaxTableCount = 4294967295u;
inline constexpr std::uint64_t kMaxStringTableBytes = 4294967294u;

// Header offsets.
inline constexpr std::size_t kVersionAt = 8;
inline constexpr std::size_t kHeaderSizeAt = 10;
inline constexpr std::size_t kNodeSizeAt = 12;
inline constexpr std::size_t kPlacementSizeAt = 14;
inline constexpr std::size_t kNodeCountAt = 16;
inline constexpr std::size_t kPlacementCountAt = 20;
inline constexpr std::size_t kStringBytesAt = 24;
inline constexpr std::size_t kClipVertexCountAt = 28;
inline constexpr std::size_t kTransformCountAt = 32;
inline constexpr std::size_t kPayloadHashAt = 40;

// Node flags.
inline constexpr std::uint32_t kNodeKindMask = 0xFF;
inline constexpr std::uint32_t kNodeLoaded = 1u << 8;
inline constexpr std::uint32_t kNodeOverlay = 1u << 9;
inline constexpr std::uint32_t kNodeActive = 1u << 10;

// Placement flags.
inline constexpr std::uint32_t kPlacementColorByLayer = 1u << 0;
inline constexpr std::uint32_t kPlacementLinetypeByLayer = 1u << 1;
inline constexpr std::uint32_t kPlacementClipInverted = 1u << 2;
inline constexpr int kPlacementClipStateShift = 3;
inline constexpr int kPlacementClipShapeShift = 5;
inline constexpr std::uint32_t kTwoBits = 3;

inline std::uint64_t payloadHash(std::span<const std::byte> payload) {
  return fnv1a64Update(kXrefHashSeed, payload);
}

}  // namespace kv::xrefdb
