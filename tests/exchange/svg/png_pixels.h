// Reads the 8-bit RGBA PNG files rsvg-convert writes, for pixel comparisons in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kv::test {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, four bytes per pixel
};

// None for anything but a non-interlaced 8-bit RGBA PNG whose data inflates and unfilters.
std::optional<RgbaImage> readRgbaPng(const std::filesystem::path& path);

}  // namespace kv::test
