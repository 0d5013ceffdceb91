// The kind and pixel size of an image file, read from its first bytes without decoding it, so
// a decoder is chosen by type and no oversized picture is ever allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kv::platform {

enum class ImageType : unsigned char { Png, Jpeg, Bmp, Gif, Tiff };

struct ImageHeader {
  ImageType type = ImageType::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The only kinds drawing content may name; anything else is not read.
std::optional<ImageType> sniffImageType(std::span<const std::byte> bytes);

// Type and size from the header; nothing for another kind, a truncated or malformed header,
// or a zero side.
std::optional<ImageHeader> readImageHeader(std::span<const std::byte> bytes);

// The name gdk-pixbuf's loader of this kind goes by.
std::string_view imageLoaderName(ImageType type);

}  // namespace kv::platform
