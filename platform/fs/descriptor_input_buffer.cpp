// An input stream buffer over an open file descriptor.
#include "platform/fs/descriptor_input_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace kv::platform {
namespace {

// Feeds a stream from a descriptor one block at a time. underflow refills block_ once the get area
// is used up, and seekpos moves the descriptor and empties that area, so the next read refills
// from the new place.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

}  // namespace

DescriptorInputBuffer::DescriptorInputBuffer(int fd) : fd_(fd), block_(kBlockBytes) {}

DescriptorInputBuffer::int_type DescriptorInputBuffer::underflow() {
  ssize_t got = 0;
  do {
    got = ::read(fd_, block_.data(), block_.size());
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return traits_type::eof();
  setg(block_.data(), block_.data(), block_.data() + got);
  // to_int_type keeps a 0xff byte apart from the end-of-file value. The byte is returned but not
  // consumed.
  return traits_type::to_int_type(block_[0]);
}

DescriptorInputBuffer::pos_type DescriptorInputBuffer::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode which) {
  // Seeks relative to the current position fail, and so does tellg, which asks for offset 0 from
  // there.
  if (direction != std::ios_base::beg) return pos_type(off_type(-1));
  return seekpos(pos_type(offset), which);
}

DescriptorInputBuffer::pos_type DescriptorInputBuffer::seekpos(pos_type position,
                                                               std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  const off_t at = ::lseek(fd_, static_cast<off_t>(off_type(position)), SEEK_SET);
  if (at < 0) return pos_type(off_type(-1));
  setg(nullptr, nullptr, nullptr);  // the block read before the seek is stale
  return pos_type(off_type(at));
}

}  // namespace kv::platform
