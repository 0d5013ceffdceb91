// SHA-256 state, padding, and digests of buffers and files.
#include "core/hash/sha256.h"

#include <cstring>
#include <istream>
#include <memory>

#include "core/hash/internal/sha256_blocks.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"

namespace kv {
namespace {

// Files are hashed in pieces of this size so that no file is ever held whole.
constexpr std::size_t kFileChunkBytes = 65536;

}  // namespace

void Sha256::compress(const std::uint8_t* block) {
  internal::sha256CompressBlocks(h.data(), block, 1);
}

void Sha256::update(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  totalBytes += length;
  if (buffered > 0) {
    const std::size_t take = std::min<std::size_t>(length, 64 - buffered);
    std::memcpy(buffer.data() + buffered, bytes, take);
    buffered += take;
    bytes += take;
    length -= take;
    if (buffered < 64) return;
    compress(buffer.data());
    buffered = 0;
  }
  // Whole blocks go straight from the input; only a tail is copied.
  const std::size_t wholeBlocks = length / 64;
  if (wholeBlocks > 0) internal::sha256CompressBlocks(h.data(), bytes, wholeBlocks);
  bytes += wholeBlocks * 64;
  length -= wholeBlocks * 64;
  if (length > 0) std::memcpy(buffer.data(), bytes, length);
  buffered = length;
}

std::string Sha256::finishHex() {
  const std::uint64_t bitLength = totalBytes * 8;
  buffer[buffered++] = 0x80;
  if (buffered > 56) {
    std::memset(buffer.data() + buffered, 0, 64 - buffered);
    compress(buffer.data());
    buffered = 0;
  }
  std::memset(buffer.data() + buffered, 0, 56 - buffered);
  for (int i = 0; i < 8; ++i)
    buffer[56 + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
  compress(buffer.data());
  buffered = 0;

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(64, '\0');
  for (int word = 0; word < 8; ++word) {
    for (int digit = 0; digit < 8; ++digit)
      text[8 * word + digit] = kDigits[(h[word] >> (28 - 4 * digit)) & 0xF];
  }
  return text;
}

std::string sha256Hex(std::span<const std::byte> bytes) {
  Sha256 state;
  state.update(bytes.data(), bytes.size());
  return state.finishHex();
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 state;
  state.update(bytes.data(), bytes.size());
  return state.finishHex();
}

std::optional<std::string> sha256FileHex(const std::filesystem::path& path,
                                         platform::FollowLinks follow) {
  // Only a regular file has an end: a pipe or a device would be hashed for ever.
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  if (platform::openRegularFile(path, follow, &fd, &size) != platform::RegularFileOpen::kOpened)
    return std::nullopt;
  platform::DescriptorInputBuffer buffer(fd.get());
  std::istream in(&buffer);
  const auto chunk = std::make_unique<char[]>(kFileChunkBytes);
  Sha256 state;
  while (in) {
    in.read(chunk.get(), static_cast<std::streamsize>(kFileChunkBytes));
    if (in.bad()) return std::nullopt;
    state.update(chunk.get(), static_cast<std::size_t>(in.gcount()));
  }
  return state.finishHex();
}

}  // namespace kv
