/*
 * Finds an image's type and pixel size from its leading bytes without decoding it. readImageHeader
 * has sniffImageType pick the type from the magic bytes, then runs that type's parser over a
 * HeaderBytes view. Reads past the end give an empty optional, which the parsers either refuse at
 * once or pass on to sized, where a missing or zero side means no header.
 */
#include "platform/image/image_header.h"

#include <array>
#include <cstring>

namespace kv::platform {
namespace {

// Bounds-checked reads at fixed offsets; each answers nothing past the end.
class HeaderBytes {
 public:
  explicit HeaderBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  // The offset is compared first so that the subtraction cannot wrap; adding offset and count
  // instead could overflow for a large offset.
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= count;
  }
  bool startsWith(std::string_view magic) const {
    return has(0, magic.size()) && std::memcmp(bytes_.data(), magic.data(), magic.size()) == 0;
  }
  std::optional<std::uint32_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[at]);
  }
  std::optional<std::uint32_t> u16(std::size_t at, bool bigEndian) const {
    if (!has(at, 2)) return std::nullopt;
    const auto a = static_cast<std::uint32_t>(bytes_[at]);
    const auto b = static_cast<std::uint32_t>(bytes_[at + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  }
  // Joins two 16-bit halves, whose places depend on the byte order. Bytes 00 00 01 02 give
  // 0x00000102 = 258 big-endian and 0x02010000 little-endian.
  std::optional<std::uint32_t> u32(std::size_t at, bool bigEndian) const {
    const auto low = u16(at + (bigEndian ? 2 : 0), bigEndian);
    const auto high = u16(at + (bigEndian ? 0 : 2), bigEndian);
    if (!low || !high) return std::nullopt;
    return *high << 16 | *low;
  }

 private:
  // A view only: the caller's bytes must outlive it.
  std::span<const std::byte> bytes_;
};

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);
// PNG limits each side to 2^31 - 1.
constexpr std::uint32_t kMaxPngSide = 0x7FFFFFFF;
// A JPEG of nothing but markers ends somewhere; this many segments is no picture.
constexpr int kMaxJpegSegments = 4096;
// The BMP info headers: the 12-byte core header, and the Windows ones from 40 bytes up to the
// 124-byte fifth version. The decoder reserves what the size claims, so a larger one is refused.
constexpr std::uint32_t kBmpCoreHeaderBytes = 12;
constexpr std::uint32_t kMinBmpInfoHeaderBytes = 40;
constexpr std::uint32_t kMaxBmpInfoHeaderBytes = 124;
// The first two are directory tags, the next two the field types accepted for their values.
constexpr std::uint32_t kTiffImageWidth = 256;
constexpr std::uint32_t kTiffImageLength = 257;
constexpr std::uint32_t kTiffShort = 3;
constexpr std::uint32_t kTiffLong = 4;

std::optional<ImageHeader> sized(ImageType type, std::optional<std::uint32_t> width,
                                 std::optional<std::uint32_t> height) {
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  return ImageHeader{type, *width, *height};
}

std::optional<ImageHeader> pngHeader(const HeaderBytes& bytes) {
  // The first chunk is IHDR, 13 bytes long, width and height first.
  if (bytes.u32(8, true) != 13u || bytes.u32(12, true) != 0x49484452u) return std::nullopt;
  const auto width = bytes.u32(16, true);
  const auto height = bytes.u32(20, true);
  // An empty optional compares less than any value, so a missing side passes here and is refused
  // by sized.
  if (width > kMaxPngSide || height > kMaxPngSide) return std::nullopt;
  return sized(ImageType::Png, width, height);
}

// C4, C8 and CC lie in the range but do not start a frame: they are Huffman tables, a reserved
// code and arithmetic coding conditions.
bool isStartOfFrame(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks from segment to segment until a frame header gives the size, since metadata of varying
// length may come before it.
std::optional<ImageHeader> jpegHeader(const HeaderBytes& bytes) {
  // The two-byte start-of-image marker was matched when the type was sniffed.
  std::size_t at = 2;
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    if (bytes.u8(at) != 0xFFu) return std::nullopt;
    // This ends at the end of the data too, where u8 gives nothing and so differs from 0xFF.
    while (bytes.u8(at) == 0xFFu)
      ++at;  // fill bytes before the marker
    const auto marker = bytes.u8(at);
    if (!marker) return std::nullopt;
    ++at;
    if ((*marker >= 0xD0 && *marker <= 0xD7) || *marker == 0x01) continue;  // no length
    if (*marker == 0xD9 || *marker == 0xDA) return std::nullopt;  // end or scan before a frame
    // The length counts its own two bytes, so less than 2 is malformed. With the first marker at
    // 2, its length lies at 4; a length of 16 puts the next marker at 20.
    const auto length = bytes.u16(at, true);
    if (!length || *length < 2) return std::nullopt;
    // After the length come one byte of sample precision, the height and then the width, hence 3
    // and 5.
    if (isStartOfFrame(*marker))
      return sized(ImageType::Jpeg, bytes.u16(at + 5, true), bytes.u16(at + 3, true));
    at += *length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> bmpHeader(const HeaderBytes& bytes) {
  // The info header follows the 14-byte file header and starts with its own size, which tells the
  // layouts apart; the core header holds 16-bit sides, the later ones 32-bit.
  const auto infoSize = bytes.u32(14, false);
  if (!infoSize) return std::nullopt;
  if (*infoSize == kBmpCoreHeaderBytes)
    return sized(ImageType::Bmp, bytes.u16(18, false), bytes.u16(20, false));
  if (*infoSize < kMinBmpInfoHeaderBytes || *infoSize > kMaxBmpInfoHeaderBytes) return std::nullopt;
  // Both fields are signed in the file, read here as unsigned, so a width above 0x7FFFFFFF is a
  // negative one and is refused.
  const auto width = bytes.u32(18, false);
  const auto height = bytes.u32(22, false);
  if (!width || !height || *width > 0x7FFFFFFFu) return std::nullopt;
  // A negative height marks rows stored top-down; the most negative one has no size.
  if (*height == 0x80000000u) return std::nullopt;
  // Unsigned subtraction negates without signed overflow: 0xFFFFFF9C, or -100, becomes 100 rows.
  const std::uint32_t rows = *height > 0x7FFFFFFFu ? 0u - *height : *height;
  return sized(ImageType::Bmp, width, rows);
}

// This is the size of the logical screen, not that of a single frame.
std::optional<ImageHeader> gifHeader(const HeaderBytes& bytes) {
  return sized(ImageType::Gif, bytes.u16(6, false), bytes.u16(8, false));
}

// An entry is 12 bytes: tag, type, count, value. A short sits in the first two bytes of the value
// field in either byte order, so both types are read at offset 8.
std::optional<std::uint32_t> tiffValue(const HeaderBytes& bytes, std::size_t entry, bool big) {
  const auto type = bytes.u16(entry + 2, big);
  const auto count = bytes.u32(entry + 4, big);
  if (!type || !count || *count != 1) return std::nullopt;
  if (*type == kTiffShort) return bytes.u16(entry + 8, big);
  if (*type == kTiffLong) return bytes.u32(entry + 8, big);
  return std::nullopt;
}

std::optional<ImageHeader> tiffHeader(const HeaderBytes& bytes, bool big) {
  const auto directory = bytes.u32(4, big);
  if (!directory) return std::nullopt;
  const auto entries = bytes.u16(*directory, big);
  if (!entries) return std::nullopt;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  for (std::uint32_t i = 0; i < *entries; ++i) {
    // Entries follow the two-byte count: with the directory at 8, entry 0 is at 10 and entry 1 at
    // 22. Running out of bytes before the last tag refuses the file, even if both sides were
    // found; of a repeated tag the last one counts.
    const std::size_t entry = static_cast<std::size_t>(*directory) + 2 + 12 * std::size_t{i};
    const auto tag = bytes.u16(entry, big);
    if (!tag) return std::nullopt;
    if (*tag == kTiffImageWidth) width = tiffValue(bytes, entry, big);
    if (*tag == kTiffImageLength) height = tiffValue(bytes, entry, big);
  }
  return sized(ImageType::Tiff, width, height);
}

}  // namespace

std::optional<ImageType> sniffImageType(std::span<const std::byte> data) {
  const HeaderBytes bytes(data);
  if (bytes.startsWith(kPngSignature)) return ImageType::Png;
  if (bytes.startsWith("\xFF\xD8\xFF")) return ImageType::Jpeg;
  if (bytes.startsWith("BM")) return ImageType::Bmp;
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return ImageType::Gif;
  // The lengths are given because these signatures contain a zero byte, where a string_view made
  // from the bare literal would stop.
  if (bytes.startsWith(std::string_view("II*\0", 4)) ||
      bytes.startsWith(std::string_view("MM\0*", 4)))
    return ImageType::Tiff;
  return std::nullopt;
}

std::optional<ImageHeader> readImageHeader(std::span<const std::byte> data) {
  const std::optional<ImageType> type = sniffImageType(data);
  if (!type) return std::nullopt;
  const HeaderBytes bytes(data);
  switch (*type) {
    case ImageType::Png:
      return pngHeader(bytes);
    case ImageType::Jpeg:
      return jpegHeader(bytes);
    case ImageType::Bmp:
      return bmpHeader(bytes);
    case ImageType::Gif:
      return gifHeader(bytes);
    case ImageType::Tiff:
      // The type matched either II or MM, so this test alone settles the byte order.
      return tiffHeader(bytes, bytes.startsWith("MM"));
  }
  return std::nullopt;
}

std::string_view imageLoaderName(ImageType type) {
  // Indexed by the enumerator's value, so the names must stay in the order of ImageType.
  constexpr std::array<std::string_view, 5> kNames{"png", "jpeg", "bmp", "gif", "tiff"};
  return kNames[static_cast<std::size_t>(type)];
}

}  // namespace kv::platform
