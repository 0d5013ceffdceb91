// Write-once blobs that only the writing process can read back: ARIA-256-GCM under the
// workspace key, each blob stored as a column database directly in the workspace folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "kalvdb/schema.h"

namespace kv {

// Largest blob: its image stays within 0x200001 rows of 256 bytes.
inline constexpr std::uint64_t kSealedMaxDataBytes = 536'870'912;
// Record keys identify a blob (a prefix and a path, say) without being stored in it.
inline constexpr std::size_t kSealedMaxRecordKeyBytes = 4096;
// A blob file larger than this cannot be one of ours.
inline constexpr std::uint64_t kSealedMaxFileBytes = 1'073'741'824;
// Magic, nonce and tag in front of the ciphertext.
inline constexpr std::size_t kSealedHeaderBytes = 36;
inline constexpr std::size_t kSealedRowBytes = 256;
inline constexpr std::uint64_t kSealedMaxRows = 2'097'153;
// Both operations open the blob database with this result-cache capacity.
inline constexpr std::uint64_t kSealedCacheCapacity = 8'388'608;

class SealedStore {
 public:
  // True when the blob at path now holds exactly data: a new blob is sealed and stored; an
  // existing one is never rewritten, only read back and compared. Never throws.
  static bool write(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
                    std::span<const std::uint8_t> data);

  // True when the blob was opened, authenticated and deciphered into out; on false out is
  // left as it was. Never throws.
  static bool read(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
                   std::vector<std::uint8_t>& out);

  // "aria_bytes_v1547v2" then "seal_0" to "seal_31", all unsigned 64-bit.
  static const std::vector<kalvdb::ColumnSpec>& schema();
};

}  // namespace kv
