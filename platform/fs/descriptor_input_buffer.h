// An input stream buffer over an open file descriptor, for stream readers of a file opened
// through the regular-file checks.
#pragma once

#include <streambuf>
#include <vector>

namespace kv::platform {

// Does not own the descriptor. Reads in blocks; a read error ends the stream like its end. Seeks
// go to absolute positions only, as a reader that checks a header and starts over needs.
class DescriptorInputBuffer : public std::streambuf {
 public:
  explicit DescriptorInputBuffer(int fd);
  DescriptorInputBuffer(const DescriptorInputBuffer&) = delete;
  DescriptorInputBuffer& operator=(const DescriptorInputBuffer&) = delete;

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  int fd_;
  std::vector<char> block_;
};

}  // namespace kv::platform
