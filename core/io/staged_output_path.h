// Names and creates the staged sibling files that outputs are written to before they are moved
// over their target, and removes them again when the output is abandoned.
#pragma once

#include <filesystem>
#include <string_view>

namespace kv {
namespace platform {
class FileDescriptor;
}

// How many taken names one call skips before it gives up.
inline constexpr int kMaxStagedPathAttempts = 128;

// Creates a new empty file beside the target, owner-only, named by the target's full path
// followed by "." + steady-clock nanoseconds + "." + a process-wide counter + suffix, and
// returns its path. Creating the file reserves the name, so no other writer or process can
// slip a file or symbolic link in between the choice of the name and its use; the caller
// writes it with truncation. A name that exists already is skipped for the next counter
// value. Throws std::runtime_error("cannot allocate PDF stage file path") after 128 taken
// names or when the file cannot be created for another reason.
std::filesystem::path makeStagedOutputPath(const std::filesystem::path& target,
                                           std::string_view suffix);

// Same naming, but keeps the new file open for writing in *file and stores its path in
// *staged. Returns false (outputs untouched, errno kept) when the file cannot be created for
// a reason other than a taken name; throws like makeStagedOutputPath after 128 taken names.
bool createStagedOutputFile(const std::filesystem::path& target, std::string_view suffix,
                            std::filesystem::path* staged, platform::FileDescriptor* file);

// Owns a staged file until it has been published: the destructor removes the file unless the
// path was cleared, ignoring errors (the file may already be gone).
class StagedFileGuard {
 public:
  StagedFileGuard() = default;
  explicit StagedFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~StagedFileGuard();
  StagedFileGuard(const StagedFileGuard&) = delete;
  StagedFileGuard& operator=(const StagedFileGuard&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Called once the staged file has been moved into place.
  void clear() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kv
