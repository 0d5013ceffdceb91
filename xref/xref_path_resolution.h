// Turning a recorded reference path into one existing file, or an account of why none could be
// chosen: recorded, host-relative and search-root paths, relocated project folders and recovery
// by file name, never guessing between two files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kv {

class XrefPathIndex;

enum class XrefResolutionStatus : std::uint8_t {
  RESOLVED = 0,
  MISSING = 1,
  CYCLE = 2,
  INVALID = 3,
  AMBIGUOUS = 4,
};

enum class XrefResolutionMethod : std::uint8_t {
  NONE = 0,
  RECORDED_ABSOLUTE = 1,
  HOST_RELATIVE = 2,
  SEARCH_ROOT_RELATIVE = 3,
  FILENAME_RECOVERY = 4,
  RELOCATED_RELATIVE = 5,
};

// "RESOLVED" .. "AMBIGUOUS"; any other value "INVALID".
const char* xrefResolutionStatusName(std::uint8_t status);
// "NONE" .. "RELOCATED_RELATIVE"; any other value "UNKNOWN".
const char* xrefResolutionMethodName(std::uint8_t method);

struct XrefResolutionOptions {
  std::vector<std::filesystem::path> searchRoots;
  std::uint32_t searchDepth = 3;  // folder levels below each folder; 0 = the folder itself
  bool allowRecovery = true;
  XrefPathIndex* pathIndex = nullptr;  // when set, file-name recovery asks it
};

struct XrefResolution {
  // Appends the lexically normal form unless an equal path is already there.
  void noteTried(const std::filesystem::path& candidate);
  // Notes the candidate; a regular file resolves the reference by the method.
  bool tryCandidate(const std::filesystem::path& candidate, XrefResolutionMethod method);

  std::string recordedPath;
  std::filesystem::path resolvedPath;  // canonical; empty unless RESOLVED
  XrefResolutionStatus status = XrefResolutionStatus::MISSING;
  XrefResolutionMethod method = XrefResolutionMethod::NONE;
  std::vector<std::filesystem::path> tried;
  std::vector<std::filesystem::path> candidates;
};

// Recorded paths may come from Windows (drive letters, shares, backslashes) or from POSIX
// systems; both absolute forms count as absolute. An empty recorded path, or one holding a NUL
// byte, is INVALID.
XrefResolution resolveXrefPath(std::string_view recordedPath,
                               const std::filesystem::path& hostFolder,
                               const XrefResolutionOptions& options);

// The file-name parts compared as UTF-8 with ASCII letters folded; other bytes must be equal.
bool xrefFileNameMatches(const std::filesystem::path& a, const std::filesystem::path& b);

// Breadth-first walk under root to maxDepth folder levels for files named fileName, appending
// new files (by dedupe key) to found; stops at the second file found.
void searchXrefFileByName(const std::filesystem::path& root, const std::filesystem::path& fileName,
                          std::uint32_t maxDepth, XrefResolution& resolution,
                          std::vector<std::filesystem::path>& found,
                          std::unordered_set<std::string>& seenKeys);

}  // namespace kv
