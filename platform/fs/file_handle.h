// An owned file descriptor for writing: create or open, write in bounded pieces, truncate, sync.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kv::platform {

class FileHandle {
 public:
  enum class Mode {
    CreateTruncate,  // create, or empty an existing file
    CreateOrOpen,    // create, or open an existing file as it is
    OpenExisting,    // fail when the file does not exist
  };

  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens for writing, never following a symbolic link; new files are owner-only (0600).
  // Every operation below returns false with errno kept on failure.
  bool open(const std::filesystem::path& path, Mode mode);

  // Moves to the end of the file and reports that offset.
  bool seekToEnd(std::uint64_t* offset);

  // Writes every byte at the current position, in pieces no larger than maxPiece; a write
  // that makes no progress fails with EIO instead of looping for ever.
  bool writeAll(std::span<const std::byte> bytes, std::size_t maxPiece);

  bool truncate(std::uint64_t size);
  bool sync();

  bool isOpen() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

// The size of a file, false (errno kept) when it cannot be read, e.g. because it is missing.
bool fileSize(const std::filesystem::path& path, std::uint64_t* size);

}  // namespace kv::platform
