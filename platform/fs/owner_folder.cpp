/*
 * Creates per-user folders and checks what stands under the name, whether just made or found.
 * userOwnedFolder does the mkdir and the lstat and hands its stat data on, so
 * ensureOwnerOnlyFolder judges the rights from the same look at the folder. The run-time
 * subfolders rest on that check at both levels.
 */
#include "platform/fs/owner_folder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/paths/user_folders.h"

namespace kv::platform {
namespace {

bool fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// Makes the folder when missing; info receives what is there now, the link itself for a link.
bool userOwnedFolder(const std::filesystem::path& path, struct stat& info, std::string* reason) {
  // EEXIST is no failure yet: the name may belong to a file or a link, which the lstat below finds
  // out.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(reason, "cannot create folder " + path.string());
  // lstat, so a link planted in place of the folder is refused rather than followed.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return fail(reason, "not a folder: " + path.string());
  if (info.st_uid != ::geteuid())
    return fail(reason, "folder not owned by this user: " + path.string());
  return true;
}

}  // namespace

bool isUserOwnedFolder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool ensureUserFolder(const std::filesystem::path& path, std::string* reason) {
  struct stat info {};
  return userOwnedFolder(path, info, reason);
}

bool ensureOwnerOnlyFolder(const std::filesystem::path& path, std::string* reason) {
  struct stat info {};
  if (!userOwnedFolder(path, info, reason)) return false;
  // 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and is refused.
  if ((info.st_mode & 077) != 0)
    return fail(reason, "folder open to other users: " + path.string());
  return true;
}

bool runtimeSubfolder(std::string_view name, std::filesystem::path& folder, std::string* reason) {
  const std::filesystem::path top = runtimeFolder();
  const std::filesystem::path inner = top / name;
  // The outer folder must pass before the inner one is made, as mkdir creates one level only.
  if (!ensureOwnerOnlyFolder(top, reason) || !ensureOwnerOnlyFolder(inner, reason)) return false;
  folder = inner;
  return true;
}

bool sessionLockFolder(std::filesystem::path& folder, std::string* reason) {
  return runtimeSubfolder("locks", folder, reason);
}

}  // namespace kv::platform
