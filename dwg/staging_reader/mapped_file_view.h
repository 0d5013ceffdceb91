// The staging reader's read-only view of a whole mapped file, released on every exit path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/fs/mapped_file.h"

namespace kv {

class MappedFileView {
 public:
  using Failure = platform::MappedFile::Failure;

  // Maps the file read-only, releasing any earlier mapping first.
  Failure open(const std::filesystem::path& path) { return mapping_.open(path); }

  // Unmaps the view, closes the file and clears every field; harmless when nothing is open.
  void close() { mapping_.close(); }

  std::span<const std::byte> bytes() const { return mapping_.bytes(); }
  const std::byte* data() const { return mapping_.bytes().data(); }
  std::size_t size() const { return mapping_.size(); }

 private:
  platform::MappedFile mapping_;  // closes itself when the view is destroyed
};

}  // namespace kv
