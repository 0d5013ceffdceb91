/*
 * Copies a file by streaming it into a new temporary file in the target's folder and renaming that
 * over the target, so the target name never shows a half-written copy.
 */
#include "dwg/convert/converter_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"

namespace kv {

bool copyBesideAndRename(const std::filesystem::path& source, const std::filesystem::path& target) {
  platform::FileDescriptor in;
  std::uint64_t size = 0;
  if (platform::openRegularFile(source, platform::FollowLinks::kYes, &in, &size) !=
      platform::RegularFileOpen::kOpened)
    return false;
  std::filesystem::path staged = target;
  try {
    staged += ".tmp-" + randomHexToken();
  } catch (const std::exception&) {
    return false;
  }
  platform::FileDescriptor out(platform::createExclusiveFile(staged));
  if (!out.isOpen()) return false;
  char buffer[65536];
  bool copied = true;
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = false;
    if (got <= 0) break;
    if (!platform::writeAll(out.get(), buffer, static_cast<std::size_t>(got))) {
      copied = false;
      break;
    }
  }
  // The copy result stands last so that mode and close are still attempted after a failed copy.
  // Close is checked because a write error may surface only there.
  copied = platform::applyDefaultFileMode(out.get()) && out.close() && copied;
  // Both names lie in one folder, which lets rename replace the target in a single step.
  if (copied && ::rename(staged.c_str(), target.c_str()) == 0) return true;
  std::error_code ignored;
  std::filesystem::remove(staged, ignored);
  return false;
}

}  // namespace kv
