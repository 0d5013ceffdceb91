// Finding the SHX file of a font name: around the drawing being drawn on this thread, in the
// external folders, in the cache catalog, then in every search root.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::shx {

// The catalog file is read again after this long.
inline constexpr std::chrono::nanoseconds kCatalogReloadAfter{2'000'000'000};

struct FoundFont {
  std::string digest;  // SHA-256 of the file; empty when no font was found
  std::filesystem::path path;
};

struct CatalogEntry {
  std::string digest;  // empty for a name catalogued under two digests: never served
  std::filesystem::path path;
};

struct FontCatalogState {
  std::mutex mutex;
  std::unordered_map<std::string, CatalogEntry> entries;  // by normalised font name
  std::chrono::steady_clock::time_point loadedAt{};       // epoch: never loaded
  std::uint64_t generation = 0;
  std::filesystem::path root;
  std::unordered_map<std::string, bool> verified;
};

// The process's catalog lookup state.
FontCatalogState& fontCatalogState();

// The entries of a catalog read from in, with the cached files under cacheRoot/"fonts".
std::unordered_map<std::string, CatalogEntry> readCatalogEntries(
    std::istream& in, const std::filesystem::path& cacheRoot);

FoundFont findFontFile(std::string_view fontName);

// Returns this thread's drawing path; a non-empty path replaces it.
std::filesystem::path exchangeThreadFontFolder(const std::filesystem::path& drawingPath);
// Puts back a path returned by exchangeThreadFontFolder.
void restoreThreadFontFolder(std::filesystem::path saved);

}  // namespace kv::shx
