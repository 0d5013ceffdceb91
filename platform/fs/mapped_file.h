// A read-only memory mapping of a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kv::platform {

class MappedFile {
 public:
  // Which step of open() failed; errno is kept for the system-call steps.
  enum class Failure { None, Open, Size, Empty, Map };

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file read-only. An empty file is refused (Failure::Empty): it cannot be mapped.
  Failure open(const std::filesystem::path& path);

  // Unmaps the view and closes the descriptor, each only if present.
  void close();

  std::span<const std::byte> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
};

}  // namespace kv::platform
