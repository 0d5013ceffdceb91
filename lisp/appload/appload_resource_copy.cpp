/*
 * Copies one resource to its place so that a complete, verified file appears there or none does.
 * The bytes go into a temporary sibling while being hashed, are flushed and closed, and the
 * sibling is moved into place once its digest equals the expected one. Links are checked before
 * folders are created and again afterwards.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/hash/sha256.h"
#include "lisp/appload/appload_discovery.h"
#include "lisp/appload/appload_import.h"
#include "lisp/appload/appload_resource.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"

namespace kv {

namespace {

// Copies the open source into the open copy, at most limit bytes, and digests what was written.
bool copyDescriptorDigested(int from, int to, std::uint64_t limit, std::string* digest) {
  Sha256 sha;
  std::uint64_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Checked before writing, so a source that grows while being read cannot push more than limit
    // bytes into the copy.
    if (total > limit) return false;
    // Hashes the same buffer that is written, so the digest describes the copy and needs no second
    // read.
    sha.update(buffer, static_cast<std::size_t>(n));
    if (!platform::writeAll(to, buffer, static_cast<std::size_t>(n))) return false;
  }
  *digest = sha.finishHex();
  return true;
}

// Looks at the entry itself, so a dangling link counts as existing.
bool pathEntryExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

bool ApploadResource::copyInto(const std::filesystem::path& destination,
                               const std::string& expectedDigest, bool* alreadyPresent) const {
  if (alreadyPresent) *alreadyPresent = false;
  const std::filesystem::path parent = destination.parent_path();
  // Must precede create_directories, which would follow a link and create folders beyond it.
  if (hasSymlinkAncestor(parent) || platform::isSymbolicLink(destination)) return false;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec || platform::isSymbolicLink(parent)) return false;
  if (pathEntryExists(destination)) {
    const std::optional<std::string> present =
        sha256FileHex(destination, platform::FollowLinks::kNo);
    if (!present || *present != expectedDigest) return false;
    if (alreadyPresent) *alreadyPresent = true;
    return true;
  }
  std::filesystem::path partial = destination;
  // Appends to the name, giving "acad.lin.partial" in the same folder, so the final move stays
  // within one directory.
  partial += ".partial";
  // Created exclusively: a stale or planted ".partial" (a link included) fails the copy and is
  // left alone, since it is not ours to remove.
  platform::FileDescriptor out(platform::createExclusiveFile(partial));
  if (!out.isOpen()) return false;
  platform::FileDescriptor in;
  std::uint64_t size = 0;
  std::string digest;
  // Each step runs only if the one before succeeded. The limit is the font limit for every kind,
  // being the largest of the size caps.
  const bool copied = platform::openRegularFile(path, platform::FollowLinks::kNo, &in, &size) ==
                          platform::RegularFileOpen::kOpened &&
                      copyDescriptorDigested(in.get(), out.get(), kMaxApploadFontBytes, &digest) &&
                      platform::syncDescriptor(out.get()) && out.close();
  // A source changed since it was digested shows up as a mismatch. Create-only also covers a
  // destination that appeared after the check above.
  if (!copied || digest != expectedDigest ||
      !platform::moveDurably(partial, destination, platform::MoveMode::kCreateOnly)) {
    // Removal is right here because this call created the file.
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace kv
