// Reading a large file named from outside, such as a drawing, in a few pieces side by side into
// memory that is not cleared first: most of such a read is filling fresh memory, which one thread
// does at a fraction of the rate that a few reach together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/fs/bounded_file_read.h"

namespace kv::platform {

// The bytes of a file as read.
class FileBytes {
 public:
  FileBytes() = default;
  // Room for size bytes, not cleared: for a reader that fills every one of them.
  explicit FileBytes(std::size_t size);
  explicit FileBytes(std::string_view copied);

  char* data() { return data_.get(); }
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// As readRegularFile with links followed, in up to `readers` pieces at once when the file is
// large (0: as many as the usable processors, at most a few). A file whose length changes while it
// is read is read again in one piece, by readRegularFile's rules. Fills *bytes only on kRead.
BoundedReadResult readLargeRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                       std::uint32_t readers, FileBytes* bytes);

}  // namespace kv::platform
