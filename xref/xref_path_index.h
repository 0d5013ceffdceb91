// The catalogue of DWG and DXF files under an import's search roots, crawled once and looked up
// by file name, with a sealed digest of it in the private workspace that proves the store works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

class XrefPathIndex {
 public:
  struct Entry {
    std::uint64_t nameHash = 0;  // caseFoldedPathHash of the file
    std::filesystem::path path;  // canonicalPath of the file
    std::string identityKey;
  };

  // Nothing is crawled yet. walkDepth is how many folder levels below a root are crawled.
  static std::unique_ptr<XrefPathIndex> create(std::vector<std::filesystem::path> searchRoots,
                                               std::uint32_t walkDepth);
  // Removes the shard file and its side files, then frees the index.
  static void destroy(std::unique_ptr<XrefPathIndex> index);

  // At most two distinct catalogued files whose name equals the path's (ASCII case folded), in
  // crawl order. The first call builds the index.
  std::vector<std::filesystem::path> findCandidates(const std::filesystem::path& path);
  // Builds the index once; later calls do nothing.
  void refresh();

  // A new shard file name in the workspace, unique per process and moment. Throws
  // std::runtime_error when the workspace cannot be made.
  static std::filesystem::path shardPath();
  static void removeSideFiles(const std::filesystem::path& shard);

  bool built() const { return built_; }
  bool verified() const { return verified_; }
  std::uint64_t rows() const { return rows_; }
  std::uint64_t queries() const { return queries_; }
  double buildMilliseconds() const { return buildMilliseconds_; }
  // "KalvDB" when the sealed digest was verified, "memory" when only built, else "NONE".
  const char* backendName() const;
  const std::vector<Entry>& entries() const { return entries_; }
  const std::filesystem::path& shard() const { return shard_; }

 private:
  XrefPathIndex(std::vector<std::filesystem::path> searchRoots, std::uint32_t walkDepth);
  void crawlRoot(const std::filesystem::path& root);
  void addFile(const std::filesystem::path& file);
  bool writeSealedDigest();

  std::vector<std::filesystem::path> searchRoots_;
  std::uint32_t walkDepth_ = 0;
  std::vector<Entry> entries_;
  std::unordered_multimap<std::uint64_t, std::uint64_t> nameMap_;
  std::unordered_map<std::string, std::uint64_t> seenIdentities_;
  bool built_ = false;
  bool verified_ = false;
  std::uint64_t rows_ = 0;
  std::uint64_t queries_ = 0;
  double buildMilliseconds_ = 0.0;
  std::filesystem::path shard_;
};

// The hash of the whole weakly canonical path (lexically normal when that fails) as a portable
// string with ASCII capitals folded, on the reference hash seed.
std::uint64_t xrefPathHash(const std::filesystem::path& path);

}  // namespace kv
