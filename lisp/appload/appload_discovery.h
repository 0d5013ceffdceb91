// APPLOAD's first stage: listing the SHX, TrueType/OpenType, linetype and LISP files under some
// folders with size and content tests, caps and de-duplication, for a preview before any copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "lisp/appload/appload_resource.h"

namespace kv {

inline constexpr std::uint64_t kMaxApploadVisited = 10000;
inline constexpr std::size_t kMaxApploadResources = 4096;
// Entries at this depth or deeper (0 = a folder's own entries) are examined but not entered.
inline constexpr int kApploadDescentDepth = 5;
inline constexpr std::uint64_t kMaxApploadFontBytes = 0x4000000;
inline constexpr std::uint64_t kMaxApploadShxBytes = 0x2000000;
inline constexpr std::uint64_t kMaxApploadTextBytes = 0x400000;  // linetype and LISP sources
inline constexpr std::uint64_t kMaxApploadCompiledBytes = 0x2000000;
// The environment variable naming one more folder for APPLOAD SCAN.
inline constexpr char kApploadRootVariable[] = "KALVENOR_APPLOAD_ROOT";

// The SHX roots, the folders of the ranked LIN files and KALVENOR_APPLOAD_ROOT, each a real
// folder and listed once.
std::vector<std::filesystem::path> apploadLispRoots();
// The system's font folders: /usr/share/fonts, /usr/local/share/fonts and the user's
// $XDG_DATA_HOME/fonts (else ~/.local/share/fonts), each when a real folder.
std::vector<std::filesystem::path> windowsFontFolders();

ApploadDiscovery discoverApploadResources(const std::vector<std::filesystem::path>& inputs);
std::uint64_t countApploadResources(const ApploadDiscovery& discovery, ApploadResourceKind kind);

// A regular file, not a link, of 1 to maximum bytes; its size goes to *size.
bool regularFileSizeWithin(const std::filesystem::path& path, std::uint64_t maximum,
                           std::uint64_t* size);
// The 12-byte header of a TrueType, OpenType or collection font, as kind expects.
bool looksLikeFontFile(const std::filesystem::path& path, ApploadResourceKind kind);

}  // namespace kv
