/*
 * Looks up, lists, creates and copies files for the archive operations without following a link at
 * the entry itself. A row's image text passes through rowImagePath before queryEntry looks at the
 * disk, so a row cannot name a file by a path that leads out of the folder. Functions with a
 * reason parameter report failure as text, while the two that create files report it through
 * errno, which they save across their own cleanup.
 */
#include "plot/review_archive/internal/review_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/path/safe_relative_path.h"
#include "core/path/utf8_path.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "plot/review_archive/review_archive_text.h"

namespace kv::review_archive {
namespace {

// ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
bool isNotFound(int error) {
  return error == ENOENT || error == ENOTDIR;
}

bool failWith(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

}  // namespace

std::string systemText(int error) {
  return std::generic_category().message(error);
}

bool queryEntry(const std::filesystem::path& path, EntryKind& kind, std::uint64_t* size,
                std::string* reason) {
  struct stat info {};
  // The C string would end at the zero character, and lstat would answer for a different, shorter
  // name.
  if (path.native().find('\0') != std::string::npos) {
    kind = EntryKind::kMissing;
    return true;
  }
  if (::lstat(path.c_str(), &info) != 0) {
    if (!isNotFound(errno)) return failWith(reason, systemText(errno));
    kind = EntryKind::kMissing;
    return true;
  }
  kind = S_ISREG(info.st_mode) ? EntryKind::kRegular : EntryKind::kOther;
  if (size) *size = kind == EntryKind::kRegular ? static_cast<std::uint64_t>(info.st_size) : 0;
  return true;
}

bool listArchiveImages(const std::filesystem::path& root, std::vector<std::string>& names,
                       std::string* reason, std::string_view failurePrefix) {
  names.clear();
  std::error_code error;
  std::filesystem::directory_iterator entries(root, error);
  // A failed increment sets error and ends the loop, so the check after the loop covers opening,
  // stepping and type queries alike. Names gathered before a failure stay in the list.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::filesystem::path name = entry.path().filename();
    if (!isReviewImageFile(name)) continue;
    std::error_code typeError;
    const std::filesystem::file_status status = entry.symlink_status(typeError);
    if (typeError) {
      if (isNotFound(typeError.value())) continue;  // gone since the listing saw it
      error = typeError;
      break;
    }
    if (!std::filesystem::is_regular_file(status)) continue;
    try {
      names.push_back(pathToUtf8(name));
    } catch (const std::system_error&) {
      // A name no manifest can hold; it stays where it is, outside every operation.
    }
  }
  if (error) return failWith(reason, std::string(failurePrefix) + error.message());
  return true;
}

std::optional<std::filesystem::path> rowImagePath(const std::filesystem::path& root,
                                                  std::string_view image) {
  try {
    const std::filesystem::path relative = utf8ToPath(image);
    // The check must come before the join: joining an absolute path with the root would drop the
    // root.
    if (!isSafeRelativePath(relative)) return std::nullopt;
    return root / relative;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool rowImagePresent(const std::filesystem::path& root, std::string_view image, bool& present,
                     std::string* reason) {
  present = false;
  const std::optional<std::filesystem::path> path = rowImagePath(root, image);
  // An unusable image value is an answer, not a failure: present stays false and the call
  // succeeds.
  if (!path) return true;
  EntryKind kind = EntryKind::kMissing;
  std::uint64_t size = 0;
  if (!queryEntry(*path, kind, &size, reason)) return false;
  present = kind == EntryKind::kRegular && size > 0;
  return true;
}

int createTemporaryFile(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  // unlink removes a link itself, never what it points to. Whatever it cannot remove (a folder)
  // makes the exclusive create fail.
  ::unlink(path.c_str());
  const int fd = platform::createExclusiveFile(path);
  if (fd < 0) return -1;
  if (!platform::applyDefaultFileMode(fd)) {
    // close and unlink may overwrite errno, so the cause is saved first and restored for the
    // caller.
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool copyFileExclusively(const std::filesystem::path& source, const std::filesystem::path& target) {
  platform::FileDescriptor input;
  std::uint64_t size = 0;
  const platform::RegularFileOpen opened =
      platform::openRegularFile(source, platform::FollowLinks::kNo, &input, &size);
  if (opened != platform::RegularFileOpen::kOpened) {
    // The open worked out what the entry is without a system error to pass on, so errno gets a
    // value here.
    if (opened == platform::RegularFileOpen::kNotRegular) errno = EINVAL;
    return false;
  }
  // An existing target makes the create fail, and the return comes before the cleanup below, so
  // that file is not removed.
  platform::FileDescriptor output(platform::createExclusiveFile(target));
  if (!output.isOpen()) return false;
  std::array<char, 1 << 16> buffer;
  bool copied = platform::applyDefaultFileMode(output.get());
  while (copied) {
    const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
    // A signal interrupted the read before any data arrived; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Zero is the end of the file and completes the copy; a negative count is a read error.
      copied = got == 0;
      break;
    }
    copied = platform::writeAll(output.get(), buffer.data(), static_cast<std::size_t>(got));
  }
  // close stands first so that it runs even after a failed copy, and its own failure makes the
  // copy fail too.
  copied = output.close() && copied;
  if (copied) return true;
  const int error = errno;
  ::unlink(target.c_str());
  errno = error;
  return false;
}

}  // namespace kv::review_archive
