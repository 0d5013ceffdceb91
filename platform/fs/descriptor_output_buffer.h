// A seekable output stream buffer over an open file descriptor, for writers that go back to
// fill in a header once the body is written.
#pragma once

#include <streambuf>
#include <vector>

namespace kv::platform {

// Does not own the descriptor. Bytes gather in a block and go to the descriptor when it fills,
// on a seek and on sync; a write error makes the stream fail.
class DescriptorOutputBuffer : public std::streambuf {
 public:
  explicit DescriptorOutputBuffer(int fd);
  DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
  DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool drain();

  int fd_;
  std::vector<char> block_;
};

}  // namespace kv::platform
