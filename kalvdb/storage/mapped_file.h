// A read-only mapping of a whole checkpoint or journal, with the database's error texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/fs/mapped_file.h"

namespace kalvdb {

class MappedFile {
 public:
  // Throws "open checkpoint", "checkpoint size" or "map view" system errors and the
  // runtime_error "invalid checkpoint size" for an empty file; the same texts serve the journal.
  explicit MappedFile(const std::filesystem::path& path);

  void close() { file_.close(); }
  std::span<const std::byte> bytes() const { return file_.bytes(); }

 private:
  kv::platform::MappedFile file_;
};

}  // namespace kalvdb
