// The process-wide cache of verified commit records and the stores' verified indexes it reads
// and writes.
#include "kalvgit/internal/commit_cache.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash/hex.h"
#include "core/io/replacing_file_write.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/record_stamp.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/internal/verified_index.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit::internal {
namespace {

// Bounds the memory the cache may hold: file entries summed over the cached commits.
constexpr std::size_t kMaxCachedFileEntries = 4000000;

struct CachedCommit {
  RecordStamp stamp;
  std::shared_ptr<const Commit> commit;
};

// A store's index as this process read it, and the records it verified since.
struct StoreIndex {
  std::string bytes;
  std::unordered_map<std::string, IndexedRecord> entries;  // views into bytes
  std::vector<CachedCommit> verified;
};

struct CommitCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedCommit, TextHash, std::equal_to<>> byId;
  std::size_t fileEntries = 0;
  std::map<std::filesystem::path, StoreIndex> indexes;
};

CommitCache& commitCache() {
  static CommitCache cache;
  return cache;
}

std::filesystem::path indexPath(const std::filesystem::path& root) {
  return metadataDir(root) / kVerifiedIndexFileName;
}

// The index of the store at root, read at its first use by this process. Call with the lock.
StoreIndex& indexOf(CommitCache& cache, const std::filesystem::path& root) {
  const auto [slot, added] = cache.indexes.try_emplace(root);
  if (!added) return slot->second;
  StoreIndex& index = slot->second;
  std::optional<std::string> bytes =
      readBoundedRegularFile(indexPath(root), kVerifiedIndexReadLimit);
  if (bytes) {
    index.bytes = std::move(*bytes);
    readVerifiedIndex(index.bytes, index.entries);
  }
  return index;
}

// Call with the lock. The cache is emptied once it holds too many file entries.
void rememberLocked(CommitCache& cache, std::shared_ptr<const Commit> commit,
                    const RecordStamp& stamp) {
  const std::size_t entries = commit->files.size() + 1;
  if (cache.fileEntries + entries > kMaxCachedFileEntries) {
    cache.byId.clear();
    cache.fileEntries = 0;
  }
  const auto [slot, added] = cache.byId.try_emplace(commit->id, CachedCommit{stamp, commit});
  if (added) {
    cache.fileEntries += entries;
    return;
  }
  cache.fileEntries -= slot->second.commit->files.size() + 1;
  slot->second = CachedCommit{stamp, std::move(commit)};
  cache.fileEntries += entries;
}

// Reads the record, verifies it and remembers it when its file stayed the same meanwhile.
std::shared_ptr<const Commit> verifyRecord(const std::filesystem::path& root, std::string_view id,
                                           const std::filesystem::path& record,
                                           const RecordStamp& before) {
  const bool settled = isSettledStamp(before);
  const auto text = readBoundedRegularFile(record, kCommitRecordReadLimit);
  if (!text) return nullptr;
  std::optional<Commit> parsed = parseCommit(*text);
  if (!parsed || !verifyCommitId(*parsed) || parsed->id != id) return nullptr;
  auto commit = std::make_shared<const Commit>(std::move(*parsed));
  // Only a file that stayed the same while it was read, and whose stamp must change with it,
  // stands for what was verified.
  if (!settled || stampRecordFile(record) != before) return commit;
  CommitCache& cache = commitCache();
  const std::lock_guard lock(cache.mutex);
  rememberLocked(cache, commit, before);
  indexOf(cache, root).verified.push_back({before, commit});
  return commit;
}

}  // namespace

std::shared_ptr<const Commit> loadVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id) {
  if (!isSha256Hex(id)) return nullptr;
  const std::filesystem::path record = commitRecordPath(root, id);
  const std::optional<RecordStamp> stamp = stampRecordFile(record);
  if (!stamp) return nullptr;
  {
    CommitCache& cache = commitCache();
    const std::lock_guard lock(cache.mutex);
    const auto known = cache.byId.find(id);
    if (known != cache.byId.end() && known->second.stamp == *stamp) return known->second.commit;
    StoreIndex& index = indexOf(cache, root);
    const auto entry = index.entries.find(std::string(id));
    if (entry != index.entries.end() && entry->second.stamp == *stamp) {
      std::optional<Commit> indexed = decodeIndexedCommit(id, entry->second.content);
      if (indexed) {
        auto commit = std::make_shared<const Commit>(std::move(*indexed));
        rememberLocked(cache, commit, *stamp);
        return commit;
      }
    }
  }
  return verifyRecord(root, id, record, *stamp);
}

std::shared_ptr<const Commit> readVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id) {
  if (!isSha256Hex(id)) return nullptr;
  const std::filesystem::path record = commitRecordPath(root, id);
  const std::optional<RecordStamp> stamp = stampRecordFile(record);
  if (!stamp) return nullptr;
  return verifyRecord(root, id, record, *stamp);
}

void saveVerifiedIndex(const std::filesystem::path& root) {
  CommitCache& cache = commitCache();
  const std::lock_guard lock(cache.mutex);
  const auto found = cache.indexes.find(root);
  if (found == cache.indexes.end() || found->second.verified.empty()) return;
  StoreIndex& index = found->second;
  std::unordered_map<std::string_view, const CachedCommit*> newest;
  for (const CachedCommit& verified : index.verified)
    newest[verified.commit->id] = &verified;
  std::string bytes = startVerifiedIndex();
  for (const auto& [id, record] : index.entries) {
    if (!newest.contains(id)) appendIndexEntry(bytes, id, record);
  }
  for (const auto& [id, verified] : newest)
    appendIndexEntry(bytes, *verified->commit, verified->stamp);
  // An index too large to be read back would only cost its writing.
  if (bytes.size() > kVerifiedIndexReadLimit) return;
  if (writeFileReplacing(indexPath(root), bytes, ".new") != ReplacingWriteResult::kWritten) return;
  index.verified.clear();
  index.bytes = std::move(bytes);
  readVerifiedIndex(index.bytes, index.entries);
}

void forgetVerifiedCommits() {
  CommitCache& cache = commitCache();
  const std::lock_guard lock(cache.mutex);
  cache.byId.clear();
  cache.fileEntries = 0;
  cache.indexes.clear();
}

}  // namespace kv::kalvgit::internal
