/*
 * Finds reference files by name in a catalogue that is built on first use. refresh reduces the
 * search roots to distinct folders, crawls them into entries_, indexes the entries by name hash,
 * then writes a digest of them to the sealed store and reads it back. Lookups use the entries in
 * memory, not the digest, so a failed digest changes verified_ and the backend name but not the
 * results. A verified shard file stays on disk until it is removed, which is why an index is
 * released through destroy.
 */
#include "xref/xref_path_index.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <span>
#include <system_error>
#include <utility>

#include "core/hash/fnv1a.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"
#include "xref/folder_walk.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Three 64-bit values of 8 bytes each: name hash, path hash and entry position.
constexpr std::size_t kDigestRecordBytes = 24;

// Least significant byte first on every machine: 0x0102 is stored as 02 01 and six zero bytes.
void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t monotonicNanoseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) && !error;
}

std::string foldedKey(const std::filesystem::path& path) {
  std::string key = portablePathString(canonicalPath(path));
  foldAsciiCase(key);
  return key;
}

}  // namespace

std::uint64_t xrefPathHash(const std::filesystem::path& path) {
  const std::string key = foldedKey(path);
  return fnv1a64Update(kXrefHashSeed, std::as_bytes(std::span(key.data(), key.size())));
}

XrefPathIndex::XrefPathIndex(std::vector<std::filesystem::path> searchRoots,
                             std::uint32_t walkDepth)
    : searchRoots_(std::move(searchRoots)), walkDepth_(walkDepth) {}

// The constructor is private, which std::make_unique cannot reach, hence the plain new.
std::unique_ptr<XrefPathIndex> XrefPathIndex::create(std::vector<std::filesystem::path> searchRoots,
                                                     std::uint32_t walkDepth) {
  return std::unique_ptr<XrefPathIndex>(new XrefPathIndex(std::move(searchRoots), walkDepth));
}

void XrefPathIndex::destroy(std::unique_ptr<XrefPathIndex> index) {
  if (index) removeSideFiles(index->shard_);
}

const char* XrefPathIndex::backendName() const {
  if (verified_) return "KalvDB";
  return built_ ? "memory" : "NONE";
}

void XrefPathIndex::addFile(const std::filesystem::path& file) {
  const std::filesystem::path canonical = canonicalPath(file);
  const std::string identity = fileIdentityKey(canonical).key();
  // The first path to reach a file is kept; overlapping roots that lead to it again add nothing.
  if (!seenIdentities_.emplace(identity, entries_.size()).second) return;
  entries_.push_back({caseFoldedPathHash(canonical), canonical, identity});
}

void XrefPathIndex::crawlRoot(const std::filesystem::path& root) {
  walkFoldersBreadthFirst(
      root, walkDepth_,
      [this](const std::filesystem::path& entry, std::filesystem::file_status status) {
        try {
          if (std::filesystem::is_regular_file(status) && hasDwgOrDxfExtension(entry))
            addFile(entry);
        } catch (const std::exception&) {
          // A name that is not UTF-8 cannot be recorded by any drawing.
        }
        // The walk goes on whatever the entry was, so one unusable name does not cut the catalogue
        // short.
        return true;
      });
}

bool XrefPathIndex::writeSealedDigest() {
  try {
    // Stored before the write so that refresh can clean up after a failure. If shardPath throws,
    // shard_ is still empty and removeSideFiles does nothing.
    shard_ = shardPath();
    std::vector<std::uint8_t> records;
    records.reserve(entries_.size() * kDigestRecordBytes);
    for (std::uint64_t i = 0; i < entries_.size(); ++i) {
      putU64(records, entries_[i].nameHash);
      putU64(records, xrefPathHash(entries_[i].path));
      putU64(records, i);
    }
    const std::string key = "xref:" + shard_.filename().string();
    const std::span<const std::uint8_t> keyBytes(reinterpret_cast<const std::uint8_t*>(key.data()),
                                                 key.size());
    if (!SealedStore::write(shard_, keyBytes, records)) return false;
    std::vector<std::uint8_t> readBack;
    if (!SealedStore::read(shard_, keyBytes, readBack)) return false;
    // The bytes must come back exactly as written: three entries make 72 bytes.
    return readBack.size() % kDigestRecordBytes == 0 && readBack == records;
  } catch (const std::exception&) {
    return false;
  }
}

void XrefPathIndex::refresh() {
  if (built_) return;
  const std::uint64_t start = monotonicNanoseconds();
  std::vector<std::filesystem::path> roots;
  std::vector<std::string> rootKeys;
  for (const std::filesystem::path& root : searchRoots_) {
    if (root.empty()) continue;
    try {
      // Keys are canonical, so a root given twice in different spellings is crawled once; a root
      // whose key cannot be made is skipped without stopping the others.
      const std::string key = foldedKey(root);
      if (std::find(rootKeys.begin(), rootKeys.end(), key) != rootKeys.end()) continue;
      rootKeys.push_back(key);
      roots.push_back(canonicalPath(root));
    } catch (const std::exception&) {
    }
  }
  for (const std::filesystem::path& root : roots)
    if (isFolder(root)) crawlRoot(root);

  nameMap_.reserve(entries_.size());
  for (std::uint64_t i = 0; i < entries_.size(); ++i)
    nameMap_.emplace(entries_[i].nameHash, i);

  verified_ = writeSealedDigest();
  if (!verified_) removeSideFiles(shard_);
  rows_ = entries_.size();
  built_ = true;
  buildMilliseconds_ = static_cast<double>(monotonicNanoseconds() - start) / 1'000'000.0;
}

std::vector<std::filesystem::path> XrefPathIndex::findCandidates(
    const std::filesystem::path& path) {
  refresh();
  ++queries_;
  std::vector<std::filesystem::path> candidates;
  std::string name;
  std::uint64_t hash = 0;
  // A name that cannot be folded matches nothing, though the query has already been counted.
  try {
    name = caseFoldedPathKey(path);
    hash = caseFoldedPathHash(path);
  } catch (const std::exception&) {
    return candidates;
  }
  // Entries of one hash in crawl order: the multimap keeps no order, so they are sorted.
  std::vector<std::uint64_t> matches;
  const auto [first, last] = nameMap_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    matches.push_back(it->second);
  std::sort(matches.begin(), matches.end());
  std::vector<std::string> collectedKeys;
  for (const std::uint64_t index : matches) {
    // Two candidates already prove the name ambiguous, so a third would add nothing.
    if (candidates.size() >= 2) break;
    const Entry& entry = entries_[index];
    // Equal hashes do not prove equal names, so the folded names are compared as well.
    if (caseFoldedPathKey(entry.path) != name) continue;
    const std::string key = fileIdentityKey(entry.path).key();
    // An empty key cannot show that two files are the same, so such entries are kept, up to the
    // limit of two.
    if (!key.empty() &&
        std::find(collectedKeys.begin(), collectedKeys.end(), key) != collectedKeys.end())
      continue;
    collectedKeys.push_back(key);
    candidates.push_back(entry.path);
  }
  return candidates;
}

std::filesystem::path XrefPathIndex::shardPath() {
  // The workspace is made on first use; without it no sealed blob could be read back anyway.
  const std::filesystem::path& folder = WorkspaceSandbox::instance().path();
  return folder / ("xref_path_m92_" + std::to_string(::getpid()) + "_" +
                   std::to_string(monotonicNanoseconds()) + ".kdb");
}

void XrefPathIndex::removeSideFiles(const std::filesystem::path& shard) {
  if (shard.empty()) return;
  // A file that is absent or cannot be removed is passed over.
  std::error_code ignored;
  std::filesystem::remove(shard, ignored);
  for (const char* suffix : {".journal", ".pending", ".lock"}) {
    std::filesystem::path side = shard;
    // Appended to the full name, not swapped for the extension: "x.kdb" gives "x.kdb.journal".
    side += suffix;
    std::filesystem::remove(side, ignored);
  }
}

}  // namespace kv
