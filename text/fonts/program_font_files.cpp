/*
 * Gathers the program's own font files from fixed folders under the program folder and its parent,
 * keeping one file per lower-cased name. The set of seen names is shared by all folder scans, so
 * the folder order decides which copy is kept. The result is then sorted by style and name,
 * regardless of folder. A missing folder only shortens the list.
 */
#include "text/fonts/program_font_files.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

#include "text/ascii_text.h"

namespace kv::ui {
namespace {

std::string lowerFileName(const std::filesystem::path& file) {
  return toLowerAscii(file.filename().string());
}

// Adds the accepted files of one folder; an error while listing it skips the rest of the folder.
void scanFolder(const std::filesystem::path& folder, std::set<std::string>& seen,
                std::vector<std::filesystem::path>& files) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::filesystem::directory_iterator it(folder, ec);
  // An error while advancing sets ec and ends the loop; the files found so far are kept.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type cannot be read counts as no regular file and is skipped.
    if (!it->is_regular_file(typeError) || !isProgramFontFile(it->path())) continue;
    if (!seen.insert(lowerFileName(it->path())).second) continue;
    std::error_code absoluteError;
    std::filesystem::path absolute = std::filesystem::absolute(it->path(), absoluteError);
    if (!absoluteError) files.push_back(std::move(absolute));
  }
}

}  // namespace

// The interface family is accepted by prefix, so its styles all pass, while the drafting font must
// match its full name. Both comparisons ignore case.
bool isProgramFontFile(const std::filesystem::path& file) {
  const std::string name = lowerFileName(file);
  const std::string extension = toLowerAscii(file.extension().string());
  if (extension != ".ttf" && extension != ".otf" && extension != ".ttc") return false;
  return name.starts_with(uiFamilyFilePrefix) || name == "osifont-lgpl3fe.ttf";
}

// The first match decides: a name with both "light" and "bold" ranks 1, and a name with no style
// word ranks 3, after the bold ones.
int fontFileStyleRank(const std::filesystem::path& file) {
  const std::string name = lowerFileName(file);
  if (name.find("regular") != std::string::npos) return 0;
  if (name.find("light") != std::string::npos) return 1;
  if (name.find("bold") != std::string::npos) return 2;
  return 3;
}

// The name breaks ties in rank, so the order does not depend on how the file system lists a
// folder.
bool fontFileOrder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const int rankA = fontFileStyleRank(a);
  const int rankB = fontFileStyleRank(b);
  if (rankA != rankB) return rankA < rankB;
  return lowerFileName(a) < lowerFileName(b);
}

std::vector<std::filesystem::path> findProgramFontFiles(
    const std::filesystem::path& programFolder) {
  // An empty path would turn the folders below into paths relative to the working directory.
  if (programFolder.empty()) return {};
  const std::filesystem::path parent = programFolder.parent_path();
  // Earlier folders win: "win-linux" comes before the general folder beside it, and the program
  // folder before its parent.
  const std::filesystem::path folders[] = {
      programFolder / "assets" / "fonts" / "win-linux",
      programFolder / "assets" / "fonts",
      programFolder / "fonts" / "win-linux",
      programFolder / "fonts",
      parent / "assets" / "fonts" / "win-linux",
      parent / "assets" / "fonts",
  };
  std::set<std::string> seen;
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& folder : folders)
    scanFolder(folder, seen, files);
  std::sort(files.begin(), files.end(), fontFileOrder);
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace kv::ui
