/*
 * Finds, checks and, when asked, creates the file that holds the per-user key. loadUserKey drives
 * the rest: it prepares or checks the folder, tries readKey, and only for a missing file with
 * create set calls publishNewKey and reads again. The key handed out is therefore the one in the
 * file, so processes racing to create it end up with the same bytes. A file that exists but fails
 * the checks is refused, not replaced.
 */
#include "platform/protect/user_key.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <system_error>

#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/owner_folder.h"
#include "platform/fs/sync.h"
#include "platform/paths/user_folders.h"
#include "platform/random.h"

namespace kv::platform {
namespace {

constexpr const char* kKeyFolderName = "keys";
constexpr const char* kKeyFileName = "protect.key";

bool failKey(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// The data folder's own parents are the user's ordinary folders; the key's folder is closed to
// everybody else and checked to be so.
bool ensureKeyFolder(const std::filesystem::path& keyFolder, std::string* reason) {
  const std::filesystem::path dataFolder = keyFolder.parent_path();
  std::error_code error;
  std::filesystem::create_directories(dataFolder.parent_path(), error);
  if (error) return failKey(reason, "cannot create folder " + dataFolder.parent_path().string());
  return ensureUserFolder(dataFolder, reason) && ensureOwnerOnlyFolder(keyFolder, reason);
}

bool isOwnerOnlyFolder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 covers the
  // group and other bits: mode 0700 passes, while 0750 leaves 050 and fails.
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

enum class KeyRead { kRead, kMissing, kRefused };

KeyRead readKey(const std::filesystem::path& path, UserKey& key, std::string* reason) {
  // O_NOFOLLOW makes the open fail when the last path component is a link. O_NONBLOCK keeps it
  // from hanging on a FIFO, which the S_ISREG test below then refuses.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.isOpen()) {
    // Only this case may lead to a new key; a key that exists but cannot be opened must not be
    // taken for a missing one.
    if (errno == ENOENT) return KeyRead::kMissing;
    failKey(reason, "cannot open key file " + path.string());
    return KeyRead::kRefused;
  }
  struct stat info {};
  // The checks use the open descriptor, so they describe the very file that is read below even if
  // the name is changed meanwhile.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(kUserKeyBytes)) {
    failKey(reason, "key file is not this user's private 32-byte file: " + path.string());
    return KeyRead::kRefused;
  }
  // Reading into a local buffer keeps key untouched after a short read.
  std::uint8_t bytes[kUserKeyBytes];
  std::size_t got = 0;
  while (got < sizeof(bytes)) {
    const ssize_t n = ::read(file.get(), bytes + got, sizeof(bytes) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == sizeof(bytes)) memcpy(key.bytes.data(), bytes, sizeof(bytes));
  explicit_bzero(bytes, sizeof(bytes));
  if (got != sizeof(bytes)) {
    failKey(reason, "cannot read key file " + path.string());
    return KeyRead::kRefused;
  }
  return KeyRead::kRead;
}

// A key published half-written would lock the user out of everything sealed from then on, so
// it is written beside its name and moved there whole.
bool publishNewKey(const std::filesystem::path& path, std::string* reason) {
  const std::string suffix = randomHex(16);
  if (suffix.empty()) return failKey(reason, "the random generator failed");
  std::filesystem::path staged = path;
  staged += "." + suffix + ".tmp";
  FileDescriptor file(createExclusiveFile(staged));
  if (!file.isOpen()) return failKey(reason, "cannot create key file " + staged.string());
  UserKey fresh;
  bool written = fillRandomBytes(std::as_writable_bytes(std::span(fresh.bytes)), reason) &&
                 writeAll(file.get(), fresh.bytes.data(), fresh.bytes.size()) &&
                 syncDescriptor(file.get());
  // close stands first in the expression so that it runs even when writing failed, and a failed
  // close counts as a failed write.
  written = file.close() && written;
  // Another process may have made the key meanwhile; its key stands and this one is dropped.
  if (written) moveDurably(staged, path, MoveMode::kCreateOnly);
  // The result of the move is not examined, because loadUserKey reads the final name next and that
  // read decides. The remove clears a staged file that was not moved.
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
  return written || failKey(reason, "cannot write key file " + staged.string());
}

}  // namespace

UserKey::~UserKey() {
  explicit_bzero(bytes.data(), bytes.size());
}

std::filesystem::path userKeyPath() {
  const std::filesystem::path data = userDataFolder();
  // Without this test the result would be the relative path keys/protect.key, looked up in the
  // current directory.
  if (data.empty()) return {};
  return data / kKeyFolderName / kKeyFileName;
}

bool loadUserKey(UserKey& key, bool create, std::string* reason) {
  const std::filesystem::path path = userKeyPath();
  if (path.empty()) return failKey(reason, "no user data folder");
  const std::filesystem::path folder = path.parent_path();
  if (create && !ensureKeyFolder(folder, reason)) return false;
  if (!create && !isOwnerOnlyFolder(folder))
    return failKey(reason, "no private key folder " + folder.string());
  switch (readKey(path, key, reason)) {
    case KeyRead::kRead:
      return true;
    case KeyRead::kRefused:
      return false;
    case KeyRead::kMissing:
      break;
  }
  if (!create) return failKey(reason, "no key file " + path.string());
  return publishNewKey(path, reason) && readKey(path, key, reason) == KeyRead::kRead;
}

}  // namespace kv::platform
