// Finding LIN linetype libraries on the machine: beside the drawing, beside the program, in the
// folders of KALVENOR_LIN_PATH and in other CAD programs' folders, ranked best first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kv {

// Directory entries one vendor tree scan visits at most.
inline constexpr std::uint64_t kMaxLinTreeEntries = 12000;
// Entries this many folders below a vendor root, or deeper, are neither taken nor entered.
inline constexpr int kLinTreeDepth = 8;

// The ranked candidate LIN files, at most limit. first and second may each be a folder, a file
// (its folder is used) or empty; the window passes the active drawing and the program.
std::vector<std::filesystem::path> linSearchPaths(const std::filesystem::path& first,
                                                  const std::filesystem::path& second,
                                                  std::uint64_t limit);

// The folder the LIN open dialog starts in: the best candidate's, else the first base folder,
// else the second, else empty.
std::filesystem::path defaultLinDialogFolder(const std::filesystem::path& first,
                                             const std::filesystem::path& second);

// The rank linSearchPaths sorts by, highest first: 1000 beside the first base folder, 900
// beside the second, then points for the file's name, a "support" folder and the vendor.
std::int32_t rankLinCandidate(const std::filesystem::path& candidate,
                              const std::filesystem::path& firstFolder,
                              const std::filesystem::path& secondFolder);

// The ".lin" regular files directly in folder (no recursion), appended until out holds limit.
void scanLinFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                   std::uint64_t limit);

// The ".lin" regular files in and under folder, at most kMaxLinTreeEntries entries visited and
// none kLinTreeDepth folders down or deeper.
void scanLinTree(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                 std::uint64_t limit);

}  // namespace kv
