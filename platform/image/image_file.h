// Image files named by drawing content, probed and decoded on the window thread: opened without
// blocking, regular files only, bounded in size and in decoded pixels before anything is
// allocated, and decoded only as PNG, JPEG, BMP, GIF or TIFF by the loader of the sniffed type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kv::platform {

// Larger files are not pictures a drawing shows.
inline constexpr std::uint64_t kMaxImageFileBytes = 64ull << 20;
// What probing reads: headers, even behind large metadata, lie within it.
inline constexpr std::uint64_t kMaxImageProbeBytes = 1ull << 20;
// Decoded size limits: 16384 pixels a side, 64 Mi pixels (256 MiB of BGRA) in all.
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 64ull << 20;

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::byte> bgraPremultiplied;  // width * height * 4 bytes, rows top-down
};

// The first maxBytes bytes (all of a smaller file) of a regular file; nothing for a path that
// is not one, cannot be opened, or is larger than kMaxImageFileBytes.
std::optional<std::vector<std::byte>> readImageFileBytes(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes);

// Nothing for another kind, a header over the limits, or bytes the loader rejects.
std::optional<DecodedImage> decodeImage(std::span<const std::byte> bytes);

// (width, height) from the header; nothing on any failure or a zero side.
std::optional<std::pair<std::uint32_t, std::uint32_t>> probeImageFile(
    const std::filesystem::path& path);
std::optional<DecodedImage> decodeImageFile(const std::filesystem::path& path);

}  // namespace kv::platform
