// Small file helpers shared by the version-store tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kv::kalvgit::test {

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Names of the entries of a folder that contain the given piece (e.g. ".new-").
inline int countEntriesContaining(const std::filesystem::path& folder, const std::string& piece) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().native().find(piece) != std::string::npos) ++count;
  return count;
}

}  // namespace kv::kalvgit::test
