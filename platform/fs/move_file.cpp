/*
 * Moves a file or folder by rename, then flushes the folders whose entries changed. A create-only
 * move tries renameat2 and turns to link and unlink only when the error says the flag is not
 * supported. A false result can also come from the flush, after the move itself has happened.
 */
#include "platform/fs/move_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/sync.h"

namespace kv::platform {
namespace {

int renameNoReplace(const char* from, const char* to) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// Some file systems lack renameat2 flags; a hard link fails on an existing name just the same.
bool linkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat info {};
  // A folder cannot be hard-linked, so a create-only folder move has no second way.
  if (::lstat(from.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // If the old name cannot go, the new one is taken back, so that the file does not stay under
  // both.
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool failWithErrno(std::string* reason, const std::string& what) {
  if (reason) *reason = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool moveDurably(const std::filesystem::path& from, const std::filesystem::path& to, MoveMode mode,
                 std::string* reason) {
  if (mode == MoveMode::kReplaceExisting) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
      return failWithErrno(reason, "cannot move " + from.string());
  } else if (renameNoReplace(from.c_str(), to.c_str()) != 0) {
    const bool unsupported = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
    if (!unsupported || !linkThenUnlink(from, to))
      return failWithErrno(reason, "cannot move " + from.string());
  }
  const std::filesystem::path toFolder = parentFolderOf(to);
  const std::filesystem::path fromFolder = parentFolderOf(from);
  // The target folder goes first, so the new name is flushed before the removal of the old one.
  if (!syncFolder(toFolder, reason)) return false;
  return fromFolder == toFolder || syncFolder(fromFolder, reason);
}

}  // namespace kv::platform
