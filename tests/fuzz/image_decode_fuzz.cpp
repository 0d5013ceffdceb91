// Image files as drawings name them: the header reader over any bytes, and the typed decoders
// for headers of a modest size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/image_file.h"
#include "platform/image/image_header.h"

namespace {

// Larger pictures pass the same checks; decoding them only makes one input slow.
constexpr std::uint64_t kMaxFuzzPixels = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const auto header = kv::platform::readImageHeader(bytes);
  if (!header || std::uint64_t{header->width} * header->height > kMaxFuzzPixels) return 0;
  const auto image = kv::platform::decodeImage(bytes);
  if (image && image->bgraPremultiplied.size() != std::size_t{image->width} * image->height * 4)
    __builtin_trap();
  return 0;
}
