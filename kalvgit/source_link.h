// The link from an imported drawing to the verified snapshot of its source in a repository.
#pragma once

#include <filesystem>
#include <string>

namespace kv::kalvgit {

// Immutable once made; every document copied from the import shares it.
struct SourceLink {
  std::filesystem::path sourcePath;      // absolute, lexically normal
  std::filesystem::path repositoryRoot;  // the repository holding the snapshot
  std::filesystem::path snapshotPath;    // the verified blob of the commit
  std::string relativePath;              // portable, relative to the repository root
  std::string commitId;
  std::string sha256;  // hex, as the commit records it
};

}  // namespace kv::kalvgit
