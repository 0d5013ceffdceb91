// What identifies one version of a record file: a rewrite in place changes its size, mtime or
// ctime, a replacement its inode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::kalvgit::internal {

struct RecordStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;

  bool operator==(const RecordStamp&) const = default;
};

// The stamp of a regular file (a symbolic link is not followed and gives none).
std::optional<RecordStamp> stampRecordFile(const std::filesystem::path& path);

// Whether any later change of the file must change its stamp. File times come from the
// system's coarse clock, so a file changed within the clock's current tick could change again
// within it and keep its stamp; a time of whole seconds may come from a file system that keeps
// no finer times, and then two seconds must have passed.
bool isSettledStamp(const RecordStamp& stamp);

}  // namespace kv::kalvgit::internal
