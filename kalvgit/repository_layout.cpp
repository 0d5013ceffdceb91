// Names and paths inside a repository.
#include "kalvgit/repository_layout.h"

#include <array>

#include "platform/paths/windows_path.h"

namespace kv::kalvgit {

// Decides which branch names and project files are accepted, and builds the paths of branches,
// blobs and commit records below the metadata folder. The path builders put their arguments in
// unchecked, so a branch must have passed isValidBranchName, and a digest or id must be known to
// be hex, before it gets here.
bool isValidBranchName(std::string_view name) {
  if (name.empty() || name.size() > kMaxBranchNameBytes) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

bool isTrackedProjectFile(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 10> kTracked = {
      ".dwg", ".dxf", ".kvbin", ".3dm", ".ctb", ".stb", ".kvplot", ".dwt", ".lin", ".pat"};
  const platform::RecordedPath parts = platform::splitRecordedPath(path.native());
  if (parts.elements.empty()) return false;
  // Only the last extension counts, so "plan.dwg.bak" is not tracked. A file named just ".dwg" has
  // no extension in std::filesystem terms and is not tracked either.
  std::string extension = std::filesystem::path(parts.elements.back()).extension().native();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view tracked : kTracked)
    if (extension == tracked) return true;
  return false;
}

std::string portablePath(const std::filesystem::path& path) {
  std::string text = path.native();
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::filesystem::path metadataDir(const std::filesystem::path& root) {
  return root / kMetadataFolderName;
}

std::filesystem::path branchPath(const std::filesystem::path& root, std::string_view branch) {
  return metadataDir(root) / "branches" / branch;
}

// The first two digits of the digest name a subfolder, which spreads the blobs over many folders:
// a digest starting "ab12" lies in objects/ab under its full name.
std::filesystem::path blobPath(const std::filesystem::path& root, std::string_view digest) {
  return metadataDir(root) / "objects" / digest.substr(0, 2) / digest;
}

std::filesystem::path commitRecordPath(const std::filesystem::path& root, std::string_view id) {
  // One append: a walk of the history asks for every record's path.
  std::string relative = kMetadataFolderName;
  relative += "/commits/";
  relative += id;
  relative += ".kg";
  return root / relative;
}

}  // namespace kv::kalvgit
