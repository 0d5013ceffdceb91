// Keeps one drawing file from being open twice, in this process or another of this user's:
// the drawing is named by its final path and by its file identity, and one lock file per name
// stays locked for as long as the drawing is open.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/file_lock.h"

namespace kv {

// The absolute path with links and dot segments resolved where the file system has them;
// empty when the path cannot be resolved. Letter case is kept: on this file system names
// differing in case are different files, and aliases are caught by the identity instead.
std::string finalDrawingPath(const std::filesystem::path& path);

// Device and inode of the file (links followed) as "%016llx-%016llx"; empty when the file
// cannot be queried.
std::string fileIdentityText(const std::filesystem::path& path);

// Two 64-bit hashes of the bytes (FNV-1a and a second multiplier) as 32 lower-case hex digits.
std::string sessionNameHash(std::string_view text);

class DrawingSessionLock {
 public:
  DrawingSessionLock() = default;
  ~DrawingSessionLock() { release(); }
  DrawingSessionLock(const DrawingSessionLock&) = delete;
  DrawingSessionLock& operator=(const DrawingSessionLock&) = delete;

  // Releases what was held, then claims the drawing at path without waiting. On failure the
  // lock is empty and reason receives one line.
  bool claim(const std::filesystem::path& path, std::string* reason = nullptr);

  // True when this lock holds the drawing reached by path.
  bool covers(const std::filesystem::path& path) const;

  void swap(DrawingSessionLock& other) noexcept;

  // Unlocks every held lock file (the files stay: removing one would let a later claimant
  // lock a fresh file while an old holder still has the removed one) and clears both texts.
  void release();

  const std::string& finalPath() const { return finalPath_; }
  const std::string& identity() const { return identity_; }
  std::uint32_t count() const { return count_; }

 private:
  std::string finalPath_;
  std::string identity_;
  std::array<platform::FileLock, 2> mutexes_;
  std::uint32_t count_ = 0;
};

}  // namespace kv
