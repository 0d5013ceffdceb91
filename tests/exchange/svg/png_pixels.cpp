/*
 * Turns a PNG file into rows of RGBA bytes by walking its chunks, inflating the joined image data
 * and undoing each row's filter. The header must supply the size before the buffers can be laid
 * out, and rows are rebuilt from the top because filters refer to finished pixels. Input it does
 * not accept gives an empty result, not a partial image.
 */
#include "tests/exchange/svg/png_pixels.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kv::test {
namespace {

// The caller must have four bytes from this offset. Each goes through an unsigned byte first, as
// char may be signed.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 3])};
}

// Picks the neighbour closest to a + b - c, ties going to a, then b. For 10, 20, 12 the estimate
// is 18, the distances are 8, 2, 6, and 20 is returned.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::optional<RgbaImage> readRgbaPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened reads as empty and ends here too.
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;

  RgbaImage image;
  std::string compressed;
  // Twelve bytes surround each chunk's data: length, type and trailing checksum.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    if (type == "IHDR") {
      image.width = bigEndian32(bytes, at + 8);
      image.height = bigEndian32(bytes, at + 12);
      // Bit depth 8, colour type 6 (RGBA), no interlace.
      if (bytes[at + 16] != 8 || bytes[at + 17] != 6 || bytes[at + 20] != 0) return std::nullopt;
      if (image.width == 0 || image.width > 4096 || image.height == 0 || image.height > 4096)
        return std::nullopt;
    } else if (type == "IDAT") {
      // One compressed stream may be split over several chunks, so it is inflated only after the
      // loop.
      compressed.append(bytes, at + 8, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = std::size_t{image.width} * 4;
  // Each row has a filter byte in front: 800 pixels take 3201 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf rawSize = raw.size();
  // The size goes in as capacity and comes back as bytes written, so short data is refused as
  // well.
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      rawSize != raw.size())
    return std::nullopt;

  image.pixels.assign(stride * image.height, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* line = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &image.pixels[y * stride];
    const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      // Left, above and above-left are the same channel of neighbouring pixels, four bytes apart;
      // outside the image they count as zero.
      const int a = x >= 4 ? out[x - 4] : 0;
      const int b = up ? up[x] : 0;
      const int c = (up && x >= 4) ? up[x - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          return std::nullopt;
      }
      // The sum wraps at 256: 200 + 100 gives 44.
      out[x] = static_cast<std::uint8_t>(line[x] + predicted);
    }
  }
  return image;
}

}  // namespace kv::test
