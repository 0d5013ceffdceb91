// APPLOAD's second stage: the confirmed discovery copied into the per-user cache under content
// digests, its linetypes loaded, its SHX fonts handed to the SHX font cache and its LISP sources
// put into the approved LISP folder. Nothing is evaluated; installed system fonts stay in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lisp/appload/appload_resource.h"

namespace kv {

inline constexpr char kApploadLinkedFolderMessage[] =
    "Symlinked resource cache / LISP folder rejected";
inline constexpr char kApploadNoCacheMessage[] = "APPLOAD cache folder unavailable";
inline constexpr char kApploadShxSourceLabel[] = "AutoCAD SHX";
// Entries the start-up walk of the cached linetypes counts at most, and the depth it stops at.
inline constexpr std::uint64_t kMaxCachedLinEntries = 4096;
inline constexpr int kCachedLinDepth = 3;
// Characters of the hexadecimal SHA-256 digest that name a content folder.
inline constexpr std::size_t kApploadDigestFolderChars = 32;

struct ApploadImportReport {
  std::uint64_t shxImported = 0;
  std::uint64_t fontsCopied = 0;
  std::uint64_t systemFontsInPlace = 0;
  std::uint64_t linetypesLoaded = 0;
  std::uint64_t lispCopied = 0;
  std::uint64_t alreadyPresent = 0;
  std::uint64_t refused = 0;
  std::uint64_t complexSkipped = 0;
  std::vector<std::string> messages;
};

ApploadImportReport importApploadResources(const ApploadDiscovery& discovery,
                                           const std::filesystem::path& cacheRoot,
                                           const std::filesystem::path& lispTarget);
// Loads the linetypes of the cache's "lin" folder again; the number loaded.
std::uint64_t importLinetypeResources(const std::filesystem::path& cacheRoot);

// path lies below folder (both weakly canonical), not the folder itself and not outside it.
bool isStrictlyInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
// Some prefix of the path, the whole path included, is a symbolic link.
bool hasSymlinkAncestor(const std::filesystem::path& path);

}  // namespace kv
