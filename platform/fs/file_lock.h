// An exclusive advisory lock held on a side file for as long as the lock object lives.
#pragma once

#include <filesystem>

namespace kv::platform {

// flock() rather than fcntl() locks: they belong to the open file description, so a second
// lock attempt fails even from the same process, and closing an unrelated descriptor of the
// same file does not drop the lock.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the file (creating it, never following a symbolic link) and takes the lock without
  // waiting. False with errno kept when the file cannot be opened or another holder has it.
  bool acquire(const std::filesystem::path& path);
  // The same, but waits for another holder to let go instead of failing.
  bool acquireWaiting(const std::filesystem::path& path);

  bool held() const { return fd_ >= 0; }

  // Closes the descriptor, which releases the lock; the file itself stays.
  void release();

 private:
  bool lock(const std::filesystem::path& path, int operation);

  int fd_ = -1;
};

}  // namespace kv::platform
