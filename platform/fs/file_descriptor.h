// Ownership of one open file descriptor: closed exactly once, with the close result available.
#pragma once

namespace kv::platform {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor; false (errno kept) when the kernel reports an error, which for a
  // written file can be the first sign of lost data. The descriptor is gone either way.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace kv::platform
