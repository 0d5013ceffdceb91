// Checksummed block of fixed 64-byte spatial records: a 64-byte "OSTRELIN"/"KVR1" header and
// the records behind it, 64-byte aligned so that a decoded block is read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv {

inline constexpr std::size_t kSpatialHeaderBytes = 64;
inline constexpr std::size_t kSpatialRecordBytes = 64;
// The checksum covers the header up to, not including, its own field at offset 56.
inline constexpr std::size_t kSpatialChecksummedHeaderBytes = 56;
// Largest record type value a record may carry.
inline constexpr std::uint32_t kSpatialMaxRecordType = 15;
// Largest count the encoder accepts: 64 + 64 * count still fits in 64 bits.
inline constexpr std::uint64_t kSpatialMaxEncodeRecords = 288'230'376'151'711'742ull;
// Largest count the decoder accepts: 64 * count still fits in 64 bits.
inline constexpr std::uint64_t kSpatialMaxDecodeRecords = 288'230'376'151'711'743ull;

// CRC-32C (0xFFFFFFFF start, final complement) over the first 56 header bytes followed by the
// payload.
std::uint32_t crc32c(const std::byte* header, const std::byte* payload,
                     std::uint64_t payloadLength);

class SpatialRecordCodec {
 public:
  struct EncodeOptions {
    std::uint64_t key = 0;          // Stored at offset 32 for the writer's own use.
    std::uint64_t value = 0;        // Stored at offset 40 for the writer's own use.
    std::uint32_t schemaStamp = 0;  // Stored at offset 16; the decoder does not look at it.
    std::uint8_t validateRecords = 0;
  };

  struct DecodeOptions {
    std::uint8_t mode = 0;  // Passed through to the view; 0 is taken as 1.
    std::uint8_t verifyChecksum = 0;
    std::uint8_t validateRecords = 0;
  };

  struct AlignedRelease {
    void operator()(std::byte* block) const;
  };

  // Owns a 64-byte aligned buffer of 64 + 64 * count bytes.
  struct EncodedBlock {
    std::unique_ptr<std::byte[], AlignedRelease> data;
    std::uint64_t length = 0;
  };

  // A view into the caller's block (no copy); valid while that block lives.
  struct DecodedView {
    const std::byte* header = nullptr;
    const std::byte* records = nullptr;
    std::uint64_t count = 0;
    std::uint8_t mode = 1;
    std::uint64_t length = 0;
  };

  // Throws std::invalid_argument for a record that fails the checks when validating, and
  // std::length_error for a count whose block size would not fit in 64 bits.
  static EncodedBlock encode(const std::byte* records, std::uint64_t count,
                             const EncodeOptions& options);

  // Throws std::runtime_error naming the first check that fails; nothing is decoded partly.
  static DecodedView decode(const std::byte* block, std::uint64_t length,
                            const DecodeOptions& options);
};

}  // namespace kv
