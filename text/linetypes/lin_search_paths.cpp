/*
 * Gathers candidate files folder by folder, drops those that are the same file, and sorts the rest
 * by rank. The scans append to one shared vector and compare its total size with the limit, so
 * early folders can use up the limit before later ones are looked at. Ranking therefore orders
 * only what was collected and cannot bring in a file the scans did not reach. The scans take error
 * codes, so a folder that cannot be read yields fewer candidates, not an exception.
 */
#include "text/linetypes/lin_search_paths.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text/ascii_trim.h"
#include "platform/fs/file_identity.h"
#include "text/ascii_text.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Other CAD programs' folders, under the folders their variables name; read only when set.
struct LinVendorRoot {
  const char* variable;
  const char* folder;
};
// The order counts: trees are scanned from the top until the limit is reached.
constexpr LinVendorRoot kLinVendorRoots[] = {
    {"APPDATA", "Autodesk"},
    {"LOCALAPPDATA", "Autodesk"},
    {"PROGRAMDATA", "Autodesk"},
    {"ProgramFiles", "Autodesk"},
    {"ProgramFiles(x86)", "Autodesk"},
    {"APPDATA", "Bricsys"},
    {"LOCALAPPDATA", "Bricsys"},
    {"ProgramFiles", "Bricsys"},
    {"APPDATA", "ZWSOFT"},
    {"LOCALAPPDATA", "ZWSOFT"},
    {"ProgramFiles", "ZWSOFT"},
    {"ProgramFiles(x86)", "ZWSOFT"},
};

// How many candidates the dialog's start folder is chosen from.
constexpr std::uint64_t kLinDialogCandidates = 16;

bool isLinCandidate(const fs::directory_entry& entry) {
  // The extension is compared in lower case, so PLAN.LIN is taken as well. An entry whose type
  // cannot be read is passed over.
  std::error_code failure;
  if (!entry.is_regular_file(failure) || failure) return false;
  return toLowerAscii(entry.path().extension().string()) == ".lin";
}

// A folder as given, or the folder of a file; empty for an empty path.
fs::path linBaseFolder(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code failure;
  // A path that does not exist is no directory either, so it is treated as a file: plans/a.dwg
  // gives plans, and a bare file name gives an empty path.
  if (fs::is_directory(path, failure)) return path;
  return path.parent_path();
}

// What makes two paths one file: its identity, or the lexically normal path when it has none.
// Case is kept: Linux names that differ in case are different files.
struct LinPathKey {
  std::optional<platform::FileIdentity> identity;
  std::string normal;

  friend bool operator<(const LinPathKey& a, const LinPathKey& b) {
    // Keys with an identity sort before keys without one, so the two kinds never compare equal and
    // std::set gets a consistent order.
    if (a.identity.has_value() != b.identity.has_value()) return a.identity.has_value();
    if (a.identity) {
      return std::pair(a.identity->device, a.identity->inode) <
             std::pair(b.identity->device, b.identity->inode);
    }
    return a.normal < b.normal;
  }
};

LinPathKey linPathKey(const fs::path& path) {
  LinPathKey key;
  key.identity = platform::queryFileIdentity(path);
  if (!key.identity) key.normal = path.lexically_normal().string();
  return key;
}

bool sameLinFolder(const fs::path& a, const fs::path& b) {
  // An empty base folder must match nothing, or it could earn a candidate the points for lying
  // beside it.
  if (a.empty() || b.empty()) return false;
  const LinPathKey keyA = linPathKey(a);
  const LinPathKey keyB = linPathKey(b);
  return !(keyA < keyB) && !(keyB < keyA);
}

std::int32_t rankLinFileName(const std::string& lowerName) {
  // The exact names come first because acadiso.lin also contains "iso" and would otherwise get
  // 300.
  if (lowerName == "acadiso.lin") return 500;
  if (lowerName == "acad.lin") return 450;
  if (lowerName.find("iso") != std::string::npos) return 300;
  return 100;
}

std::int32_t rankLinVendor(const std::string& lowerPath) {
  const auto has = [&](std::string_view word) { return lowerPath.find(word) != std::string::npos; };
  // The first match decides, so a path naming two vendors gets the points of one. The words are
  // lower case, so the path must be too.
  if (has("autodesk")) return 60;
  if (has("bricsys") || has("bricscad")) return 50;
  if (has("zwsoft") || has("zwcad")) return 40;
  return 0;
}

std::string linEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void collectLinCandidates(const fs::path& firstFolder, const fs::path& secondFolder,
                          std::uint64_t limit, std::vector<fs::path>& out) {
  const auto full = [&] { return out.size() >= limit; };
  if (!firstFolder.empty()) scanLinFolder(firstFolder, out, limit);
  if (!secondFolder.empty()) {
    scanLinFolder(secondFolder, out, limit);
    // Files in these two subfolders miss the 900 points for the second folder, since
    // rankLinCandidate compares only the direct parent. Those in Support get the 80 points for
    // that word.
    scanLinFolder(secondFolder / "linetypes", out, limit);
    scanLinFolder(secondFolder / "Support", out, limit);
  }
  const std::string listed = linEnvironmentValue("KALVENOR_LIN_PATH");
  std::string_view rest = listed;
  while (!listed.empty() && !full()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view piece = trimAsciiSpace(rest.substr(0, semicolon));
    // Blank pieces are skipped: "a; ;b" scans a and b.
    if (!piece.empty()) scanLinFolder(fs::path(piece), out, limit);
    // Must come before the cut below: npos + 1 wraps to 0, so the last piece would never be
    // removed and the loop would repeat it.
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  for (const LinVendorRoot& root : kLinVendorRoots) {
    if (full()) return;
    const std::string base = linEnvironmentValue(root.variable);
    if (!base.empty()) scanLinTree(fs::path(base) / root.folder, out, limit);
  }
}

}  // namespace

void scanLinFolder(const fs::path& folder, std::vector<fs::path>& out, std::uint64_t limit) {
  // The limit covers everything already in out, not just this folder's share.
  if (out.size() >= limit) return;
  std::error_code failure;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, failure);
  // A missing folder sets failure in the constructor, so the loop does not run; an error while
  // advancing ends it and keeps what was found.
  for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
    if (isLinCandidate(*it)) out.push_back(it->path());
    if (out.size() >= limit) return;
  }
}

void scanLinTree(const fs::path& folder, std::vector<fs::path>& out, std::uint64_t limit) {
  if (out.size() >= limit) return;
  std::error_code failure;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                      failure);
  std::uint64_t visited = 0;
  for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
    // Counts folders and files of other types too, so a large tree without a single match still
    // ends.
    if (++visited > kMaxLinTreeEntries) return;
    // Direct children have depth 0. A folder at depth 7 is still entered, but its children at
    // depth 8 are only counted. Without the disable call, the next increment would enter them.
    if (it.depth() >= kLinTreeDepth) {
      it.disable_recursion_pending();
      continue;
    }
    if (isLinCandidate(*it)) out.push_back(it->path());
    if (out.size() >= limit) return;
  }
}

std::int32_t rankLinCandidate(const fs::path& candidate, const fs::path& firstFolder,
                              const fs::path& secondFolder) {
  std::int32_t rank = 0;
  const fs::path parent = candidate.parent_path();
  // A file beside either base folder scores at least 900 + 100 = 1000, while one elsewhere reaches
  // at most 500 + 80 + 60 = 640. If both base folders are the same, both bonuses add up: acad.lin
  // there starts from 1900 + 450 = 2350.
  if (sameLinFolder(parent, firstFolder)) rank += 1000;
  if (sameLinFolder(parent, secondFolder)) rank += 900;
  rank += rankLinFileName(toLowerAscii(candidate.filename().string()));
  const std::string lowerPath = toLowerAscii(candidate.string());
  if (lowerPath.find("support") != std::string::npos) rank += 80;
  return rank + rankLinVendor(lowerPath);
}

std::vector<fs::path> linSearchPaths(const fs::path& first, const fs::path& second,
                                     std::uint64_t limit) {
  if (limit == 0) return {};
  const fs::path firstFolder = linBaseFolder(first);
  const fs::path secondFolder = linBaseFolder(second);
  std::vector<fs::path> collected;
  collectLinCandidates(firstFolder, secondFolder, limit, collected);

  std::set<LinPathKey> seen;
  std::vector<std::pair<std::int32_t, fs::path>> ranked;
  for (const fs::path& candidate : collected) {
    // The first path found for a file is kept. Duplicates have already counted toward the limit
    // while collecting, so the result can be shorter than limit even when more files exist.
    if (!seen.insert(linPathKey(candidate)).second) continue;
    std::error_code failure;
    // Links are resolved before ranking, so folder and vendor points go by where the file really
    // lies.
    fs::path canonical = fs::weakly_canonical(candidate, failure);
    if (failure) canonical = candidate.lexically_normal();
    const std::int32_t rank = rankLinCandidate(canonical, firstFolder, secondFolder);
    ranked.emplace_back(rank, std::move(canonical));
  }
  // The sort is stable, so files of equal rank stay in the order the folders were scanned.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> paths;
  for (auto& [rank, path] : ranked) {
    if (paths.size() >= limit) break;
    paths.push_back(std::move(path));
  }
  return paths;
}

fs::path defaultLinDialogFolder(const fs::path& first, const fs::path& second) {
  // Only the first 16 files collected compete, so a well-filled first folder can settle the choice
  // alone.
  const std::vector<fs::path> best = linSearchPaths(first, second, kLinDialogCandidates);
  if (!best.empty()) return best.front().parent_path();
  if (fs::path folder = linBaseFolder(first); !folder.empty()) return folder;
  return linBaseFolder(second);
}

}  // namespace kv
