// Finding an SHX file by name around a drawing and in the global search roots, with per-folder
// name indexes, direct probes before walks, and answers verified by SHA-256 at most every 30 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::shx {

// Files one indexing call takes from its folders.
inline constexpr std::uint64_t kIndexFileBudget = 10000;
// Drawing folders whose indexes are kept; one more empties them all.
inline constexpr std::size_t kMaxFolderIndexes = 32;
// How long a verified answer is trusted while the file's size and last-write time stay.
inline constexpr std::int64_t kVerificationNanoseconds = 30'000'000'000;

struct ResolvedFontFile {
  std::filesystem::path path;  // empty: not found
  std::string digest;          // SHA-256 of the file, 64 lower-case hex characters
};

struct VerifiedFontFile {
  std::filesystem::path path;
  std::string digest;
  std::uint64_t bytes = 0;
  std::int64_t lastWrite = 0;   // nanoseconds since the epoch (st_mtim)
  std::int64_t verifiedAt = 0;  // steady clock, nanoseconds
};

struct FontNameIndex {
  bool scanned = false;
  std::unordered_map<std::string, std::filesystem::path> byName;  // lower-case name -> file
  std::unordered_map<std::string, VerifiedFontFile> verified;
};

struct ScanResolverState {
  std::mutex mutex;  // held by every resolution from start to end
  std::string fingerprint;
  std::uint64_t generationSeen = 0;
  FontNameIndex globalIndex;
  bool globalScanned = false;
  std::unordered_map<std::string, FontNameIndex> folderIndexes;  // by the folder's normal path
  std::vector<std::filesystem::path> roots;
  bool rootsReady = false;
};

// The process's resolver state.
ScanResolverState& scanResolverState();

// The file of that name near drawingFile (empty for none) and, with searchGlobalRoots, in the
// global search roots with the cache's font folder after the external folders.
ResolvedFontFile resolveFontByScan(std::string_view name, const std::filesystem::path& drawingFile,
                                   bool searchGlobalRoots);

// Adds the SHX files of the folders to index.byName, the first of a name winning.
void indexFontFolders(FontNameIndex& index, const std::vector<std::filesystem::path>& folders);

// The indexed file of a lower-case name, checked against the file on disk.
ResolvedFontFile lookupIndexedFont(const std::string& key, FontNameIndex& index);

}  // namespace kv::shx
