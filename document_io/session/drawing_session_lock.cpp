/*
 * Claims a drawing under a hash of its resolved path and, when the file can be queried, a hash of
 * its device and inode, with one lock file for each. A claim takes the locks in that order and
 * gives all of them back if one is refused, so it holds either every name or none. The two texts
 * and the count are kept beside the locks, and covers answers from them without trying a lock.
 */
#include "document_io/session/drawing_session_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "core/hash/fnv1a.h"
#include "core/hash/hex.h"
#include "platform/fs/file_identity.h"
#include "platform/fs/owner_folder.h"

namespace kv {
namespace {

// Two programs exclude each other only while they build the same lock file names, so this prefix
// and the hash below must match between them.
constexpr std::string_view kLockFilePrefix = "Kalvenor.Drawing.";

}  // namespace

std::string finalDrawingPath(const std::filesystem::path& path) {
  if (path.empty()) return {};
  std::error_code error;
  // Also accepts a file that does not exist yet: the existing leading part is resolved and the
  // rest appended.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error || resolved.empty()) {
    error.clear();
    resolved = std::filesystem::absolute(path, error);
    if (error) return {};
  }
  return resolved.string();
}

std::string fileIdentityText(const std::filesystem::path& path) {
  const auto identity = platform::queryFileIdentity(path);
  if (!identity) return {};
  return hex16(identity->device) + '-' + hex16(identity->inode);
}

std::string sessionNameHash(std::string_view text) {
  std::uint64_t second = 0x100000001b3ULL;
  // The cast keeps a byte such as 0xE9 from being sign-extended into the upper bits where char is
  // signed.
  for (const char c : text)
    second = (second ^ static_cast<unsigned char>(c)) * 0xc2b2ae3d27d4eb4fULL;
  return hex16(fnv1a64(text)) + hex16(second);
}

bool DrawingSessionLock::claim(const std::filesystem::path& path, std::string* reason) {
  // The old claim is gone even if the new one fails; to keep it until then, claim with a second
  // lock and swap.
  release();
  std::string finalPath = finalDrawingPath(path);
  std::string identity = fileIdentityText(path);
  if (finalPath.empty()) {
    if (reason) *reason = "cannot resolve drawing path; duplicate opening prevented";
    return false;
  }
  std::vector<std::string> names = {"path-" + sessionNameHash(finalPath)};
  // A file that cannot be queried is held by its path alone.
  if (!identity.empty()) names.push_back("id-" + sessionNameHash(identity));

  std::filesystem::path folder;
  const char* failure = nullptr;
  if (!platform::sessionLockFolder(folder)) failure = "cannot claim drawing session mutex";
  for (std::size_t i = 0; !failure && i < names.size(); ++i) {
    const std::filesystem::path file = folder / (std::string(kLockFilePrefix) + names[i]);
    if (mutexes_[count_].acquire(file)) {
      ++count_;
    } else {
      // errno is read right after the refused acquire, before another call can overwrite it.
      failure = errno == EWOULDBLOCK ? "drawing already open in another Kalvenor session"
                                     : "cannot claim drawing session mutex";
    }
  }
  if (failure) {
    // Gives back the path lock when the identity lock was refused.
    release();
    if (reason) *reason = failure;
    return false;
  }
  finalPath_ = std::move(finalPath);
  identity_ = std::move(identity);
  return true;
}

bool DrawingSessionLock::covers(const std::filesystem::path& path) const {
  if (count_ == 0) return false;
  const std::string finalPath = finalDrawingPath(path);
  if (!finalPath.empty() && finalPath == finalPath_) return true;
  // Catches a hard link, whose path differs but whose device and inode are the same.
  const std::string identity = fileIdentityText(path);
  return !identity.empty() && identity == identity_;
}

void DrawingSessionLock::swap(DrawingSessionLock& other) noexcept {
  finalPath_.swap(other.finalPath_);
  identity_.swap(other.identity_);
  for (std::size_t i = 0; i < mutexes_.size(); ++i)
    std::swap(mutexes_[i], other.mutexes_[i]);
  std::swap(count_, other.count_);
}

void DrawingSessionLock::release() {
  for (auto& mutex : mutexes_)
    mutex.release();
  count_ = 0;
  finalPath_.clear();
  identity_.clear();
}

}  // namespace kv
