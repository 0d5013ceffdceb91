// A seekable output stream buffer over an open file descriptor.
#include "platform/fs/descriptor_output_buffer.h"

#include <unistd.h>

#include "platform/fs/exclusive_file.h"

namespace kv::platform {

namespace {

// Collects stream output in a block and writes it to a descriptor. A full block, a flush and a
// seek all go through drain, which writes the pending bytes and then makes the whole block free
// again; when the write fails, the caller reports the failure to the stream.
constexpr std::size_t kOutputBlockBytes = 1u << 20;

}  // namespace

DescriptorOutputBuffer::DescriptorOutputBuffer(int fd) : fd_(fd), block_(kOutputBlockBytes) {
  setp(block_.data(), block_.data() + block_.size());
}

bool DescriptorOutputBuffer::drain() {
  const std::ptrdiff_t pending = pptr() - pbase();
  if (pending > 0 && !writeAll(fd_, pbase(), static_cast<std::size_t>(pending))) return false;
  setp(block_.data(), block_.data() + block_.size());
  return true;
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  // Called with eof there is no character to store, only the drain; not_eof turns that value into
  // one that means success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int DescriptorOutputBuffer::sync() {
  return drain() ? 0 : -1;
}

DescriptorOutputBuffer::pos_type DescriptorOutputBuffer::seekoff(off_type offset,
                                                                 std::ios_base::seekdir direction,
                                                                 std::ios_base::openmode which) {
  // Draining comes before lseek, or the pending bytes would land at the new position. It also
  // makes tellp right: with 100 bytes pending at offset 4096, it gives 4196.
  if (!(which & std::ios_base::out) || !drain()) return pos_type(off_type(-1));
  const int whence = direction == std::ios_base::beg   ? SEEK_SET
                     : direction == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END;
  const off_t at = ::lseek(fd_, offset, whence);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(at);
}

DescriptorOutputBuffer::pos_type DescriptorOutputBuffer::seekpos(pos_type position,
                                                                 std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace kv::platform
