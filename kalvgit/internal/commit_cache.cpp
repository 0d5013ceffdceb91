// The process-wide cache of verified commit records.
#include "kalvgit/internal/commit_cache.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "core/hash/hex.h"
#include "kalvgit/file_services.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit::internal {
namespace {

// Bounds the memory the cache may hold: file entries summed over the cached commits.
constexpr std::size_t kMaxCachedFileEntries = 4000000;

struct CachedCommit {
  RecordStamp stamp;
  std::shared_ptr<const Commit> commit;
};

struct CommitCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedCommit> byId;
  std::size_t fileEntries = 0;
};

CommitCache& commitCache() {
  static CommitCache cache;
  return cache;
}

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

std::optional<RecordStamp> stampRecordFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return RecordStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

std::shared_ptr<const Commit> findVerifiedCommit(std::string_view id, const RecordStamp& stamp) {
  CommitCache& cache = commitCache();
  const std::lock_guard lock(cache.mutex);
  const auto found = cache.byId.find(std::string(id));
  if (found == cache.byId.end() || !(found->second.stamp == stamp)) return nullptr;
  return found->second.commit;
}

void rememberVerifiedCommit(std::shared_ptr<const Commit> commit, const RecordStamp& stamp) {
  CommitCache& cache = commitCache();
  const std::lock_guard lock(cache.mutex);
  const std::size_t entries = commit->files.size() + 1;
  if (cache.fileEntries + entries > kMaxCachedFileEntries) {
    cache.byId.clear();
    cache.fileEntries = 0;
  }
  const std::string id = commit->id;
  const auto [slot, added] = cache.byId.try_emplace(id, CachedCommit{stamp, commit});
  if (added) {
    cache.fileEntries += entries;
    return;
  }
  cache.fileEntries -= slot->second.commit->files.size() + 1;
  slot->second = CachedCommit{stamp, std::move(commit)};
  cache.fileEntries += entries;
}

std::shared_ptr<const Commit> loadVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id) {
  if (!isSha256Hex(id)) return nullptr;
  const std::filesystem::path record = commitRecordPath(root, id);
  const std::optional<RecordStamp> before = stampRecordFile(record);
  if (!before) return nullptr;
  if (std::shared_ptr<const Commit> known = findVerifiedCommit(id, *before)) return known;
  const auto text = readBoundedRegularFile(record, kCommitRecordReadLimit);
  if (!text) return nullptr;
  std::optional<Commit> parsed = parseCommit(*text);
  if (!parsed || !verifyCommitId(*parsed) || parsed->id != id) return nullptr;
  auto commit = std::make_shared<const Commit>(std::move(*parsed));
  // Only a file that stayed the same while it was read stands for what was verified.
  if (stampRecordFile(record) == before) rememberVerifiedCommit(commit, *before);
  return commit;
}

}  // namespace kv::kalvgit::internal
