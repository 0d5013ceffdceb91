// SHA-256 (FIPS 180-4) digests as 64 lower-case hex characters: of bytes, fed in pieces, or of a
// file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs/bounded_file_read.h"

namespace kv {

// The state of one digest. After finishHex the state is spent; start a new one for the next.
struct Sha256 {
  std::array<std::uint32_t, 8> h = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  std::array<std::uint8_t, 64> buffer{};
  std::uint64_t totalBytes = 0;  // message bytes fed so far
  std::uint64_t buffered = 0;    // bytes held in buffer, 0 to 63

  // One compression of a 64-byte block into h.
  void compress(const std::uint8_t* block);
  void update(const void* data, std::size_t length);
  // Pads, compresses the last block(s) and returns the digest.
  std::string finishHex();
};

std::string sha256Hex(std::span<const std::byte> bytes);
std::string sha256Hex(std::string_view bytes);

// Digest of a file's bytes, read 64 KiB at a time (links are followed unless told not to).
// Absent when the file cannot be opened, is not a regular file (a folder, a pipe, a device), is
// a link that may not be followed, or a read fails.
std::optional<std::string> sha256FileHex(
    const std::filesystem::path& path, platform::FollowLinks follow = platform::FollowLinks::kYes);

}  // namespace kv
