// Names inside a ".kalvgit" repository: folders, branch and blob paths, branch names, tracked
// files and the portable form of project paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::kalvgit {

inline constexpr char kMetadataFolderName[] = ".kalvgit";
inline constexpr char kMarkerFileName[] = "KALVGIT";
inline constexpr char kMarkerContent[] = "KALVGIT1\n";
inline constexpr char kHeadFileName[] = "HEAD";
inline constexpr char kCommitLockName[] = "commit.lock";

// Byte limits of the small files; anything longer is not one of ours.
inline constexpr std::size_t kMarkerReadLimit = 80;
inline constexpr std::size_t kHeadReadLimit = 100;
inline constexpr std::size_t kBranchReadLimit = 128;
inline constexpr std::size_t kCommitRecordReadLimit = 67108864;  // 64 MiB

// Branch names: 1 to 80 bytes of ASCII letters, digits, '-' and '_'.
inline constexpr std::size_t kMaxBranchNameBytes = 80;

bool isValidBranchName(std::string_view name);

// Ten extensions, ASCII letters compared without case: .dwg .dxf .kvbin .3dm .ctb .stb .kvplot
// .dwt .lin .pat.
bool isTrackedProjectFile(const std::filesystem::path& path);

// The UTF-8 text of a path with every backslash turned into '/'; no other normalisation.
std::string portablePath(const std::filesystem::path& path);

std::filesystem::path metadataDir(const std::filesystem::path& root);
std::filesystem::path branchPath(const std::filesystem::path& root, std::string_view branch);
std::filesystem::path blobPath(const std::filesystem::path& root, std::string_view digest);
std::filesystem::path commitRecordPath(const std::filesystem::path& root, std::string_view id);

}  // namespace kv::kalvgit
