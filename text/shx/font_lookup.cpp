/*
 * Resolves a font name to a file and its digest by trying several sources in turn, with a catalog
 * that is kept in memory for the whole process. findFontFile holds that state's mutex from the
 * reload check to the last scan, so lookups run one at a time. The drawing path is kept per thread
 * and needs no lock; it is set through exchangeThreadFontFolder and put back through
 * restoreThreadFontFolder.
 */
#include "text/shx/font_lookup.h"

#include <fstream>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "text/shx/external_font_folders.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_catalog.h"
#include "text/shx/font_reference.h"
#include "text/shx/font_scan.h"
#include "text/shx/internal/shx_paths.h"
#include "text/shx/scan_resolver.h"

namespace kv::shx {
namespace {

thread_local std::filesystem::path threadDrawingPath;

FoundFont foundOf(const ResolvedFontFile& resolved) {
  return FoundFont{resolved.digest, resolved.path};
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::filesystem::path relative =
      file.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && !relative.is_absolute() && *relative.begin() != "..";
}

void reloadCatalog(FontCatalogState& state, const std::filesystem::path& root,
                   std::uint64_t generation, std::chrono::steady_clock::time_point now) {
  state.entries.clear();
  state.verified.clear();
  // Stamped before the file is looked at, so a missing catalog counts as loaded and empty until
  // the next reload.
  state.root = root;
  state.generation = generation;
  state.loadedAt = now;
  const std::filesystem::path catalog = root / "catalog.tsv";
  if (root.empty() || !internal::isRegularFile(catalog)) return;
  std::ifstream in(catalog, std::ios::binary);
  if (in.is_open()) state.entries = readCatalogEntries(in, root);
}

// Hashes the cached file on the first call for a name after a reload and keeps the verdict, good
// or bad, until the next reload. The caller holds the state's mutex.
bool catalogVerified(FontCatalogState& state, const std::string& name, const CatalogEntry& entry) {
  const auto known = state.verified.find(name);
  if (known != state.verified.end()) return known->second;
  bool verdict = isShxFile(entry.path, nullptr);
  if (verdict) {
    const std::optional<std::string> digest = sha256FileHex(entry.path);
    verdict = digest && *digest == entry.digest;
  }
  state.verified[name] = verdict;
  return verdict;
}

}  // namespace

FontCatalogState& fontCatalogState() {
  static FontCatalogState state;
  return state;
}

std::unordered_map<std::string, CatalogEntry> readCatalogEntries(
    std::istream& in, const std::filesystem::path& cacheRoot) {
  std::unordered_map<std::string, CatalogEntry> entries;
  forEachBoundedLine(in, kMaxCatalogLineBytes, kMaxCatalogLines, [&](std::string_view line) {
    const std::optional<CatalogFields> fields = splitCatalogLine(line);
    if (!fields || !isSha256Hex(fields->digest)) return;
    const std::string key = normalizeShxFontName(fields->name);
    const std::string digest(fields->digest);
    // A repeated line with the same digest changes nothing. A blanked entry stays blank, since a
    // later digest never equals the empty one.
    const auto [entry, added] =
        entries.try_emplace(key, CatalogEntry{digest, cacheRoot / "fonts" / (digest + ".shx")});
    // One name, two contents: which one the drawing meant cannot be told, so neither is served.
    if (!added && entry->second.digest != digest) entry->second = CatalogEntry{};
  });
  return entries;
}

FoundFont findFontFile(std::string_view fontName) {
  std::string name = normalizeShxFontName(fontName);
  if (name.empty()) return {};
  if (!name.ends_with(".shx")) name += ".shx";

  FontCatalogState& state = fontCatalogState();
  std::lock_guard lock(state.mutex);
  const auto now = std::chrono::steady_clock::now();
  const std::filesystem::path root = fontCacheRoot();
  const std::uint64_t generation = fontStoreGeneration.load();
  if (root != state.root || generation != state.generation ||
      state.loadedAt == std::chrono::steady_clock::time_point{} ||
      now - state.loadedAt > kCatalogReloadAfter) {
    reloadCatalog(state, root, generation, now);
  }

  if (!threadDrawingPath.empty()) {
    const ResolvedFontFile near = resolveFontByScan(name, threadDrawingPath, false);
    if (!near.digest.empty()) return foundOf(near);
  }
  const std::vector<std::filesystem::path> external = externalFontFolders();
  if (!external.empty()) {
    // This scan also reaches other roots, so a hit outside the external folders is passed over
    // here: the catalog goes first, and the same scan is repeated at the end.
    const ResolvedFontFile found = resolveFontByScan(name, threadDrawingPath, true);
    if (!found.digest.empty()) {
      for (const std::filesystem::path& folder : external)
        if (isInside(found.path, folder)) return foundOf(found);
    }
  }
  const auto catalogued = state.entries.find(name);
  if (catalogued != state.entries.end() && !catalogued->second.digest.empty() &&
      catalogVerified(state, name, catalogued->second)) {
    return FoundFont{catalogued->second.digest, catalogued->second.path};
  }
  return foundOf(resolveFontByScan(name, threadDrawingPath, true));
}

std::filesystem::path exchangeThreadFontFolder(const std::filesystem::path& drawingPath) {
  std::filesystem::path previous = threadDrawingPath;
  // An empty path just reads the current one; clearing it takes restoreThreadFontFolder.
  if (!drawingPath.empty()) threadDrawingPath = drawingPath;
  return previous;
}

void restoreThreadFontFolder(std::filesystem::path saved) {
  threadDrawingPath = std::move(saved);
}

}  // namespace kv::shx
