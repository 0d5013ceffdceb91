// 64-bit FNV-1a, the hash of the program's cache keys, checkpoint trailers and content digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;
// The start value of the DWG import's hashes (probe fingerprints, chunk rows, the names in block
// graph rows), which is not the published offset basis.
inline constexpr std::uint64_t kFnv1a64DwgStart = 0x14650FB0739D0383ull;

// Feeds bytes into a running hash; start from kFnv1a64OffsetBasis unless a format names another.
inline constexpr std::uint64_t fnv1a64Update(std::uint64_t hash, std::span<const std::byte> bytes) {
  for (std::byte b : bytes) {
    hash ^= std::to_integer<std::uint64_t>(b);
    hash *= kFnv1a64Prime;
  }
  return hash;
}

// Feeds the eight bytes of a word, least significant first.
inline constexpr std::uint64_t fnv1a64UpdateWord(std::uint64_t hash, std::uint64_t word) {
  for (int i = 0; i < 8; ++i)
    hash = (hash ^ ((word >> (8 * i)) & 0xFFu)) * kFnv1a64Prime;
  return hash;
}

inline constexpr std::uint64_t fnv1a64(std::span<const std::byte> bytes) {
  return fnv1a64Update(kFnv1a64OffsetBasis, bytes);
}

inline std::uint64_t fnv1a64(std::string_view text) {
  return fnv1a64(std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace kv
