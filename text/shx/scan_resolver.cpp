/*
 * Resolves a font name to a file and its digest, first around the drawing, then in the global
 * search roots. Names already indexed and direct probes for the file come before a walk of whole
 * folders, which an index needs only once until it is reset. Every answer goes through
 * lookupIndexedFont, which checks the file on disk again. All state sits in one static object used
 * under its mutex, and resetIfChanged has to run before an index is read, since it drops whatever
 * an older environment or font store generation produced.
 */
#include "text/shx/scan_resolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "core/hash/sha256.h"
#include "text/ascii_text.h"
#include "text/shx/external_font_folders.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_scan.h"
#include "text/shx/font_search_roots.h"

namespace kv::shx {
namespace {

// Each value is stored with its variable's name, so a value that moves from one variable to
// another changes the text. An unset variable and an empty one look the same.
std::string environmentFingerprint() {
  std::string text;
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "APPDATA", "LOCALAPPDATA",
                           "KALVENOR_SHX_SCAN_ROOT", "ACAD", "HOME"}) {
    const char* value = std::getenv(name);
    text += name;
    text += '=';
    if (value != nullptr) text += value;
    text += '\n';
  }
  return text;
}

// A steady clock keeps the age of a verification right when the system time is set.
std::int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::optional<std::int64_t> lastWriteTime(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Expects the name already in lower case. Refusing both separators keeps folder / key directly
// inside the folder.
bool isValidKey(const std::string& key) {
  return key.size() >= 4 && key.ends_with(".shx") && key.find('/') == std::string::npos &&
         key.find('\\') == std::string::npos;
}

// The generation moves only when a verified answer is really withdrawn, so repeated misses cost
// nothing. A move makes the next resolution drop all its indexes.
void forget(const std::string& key, FontNameIndex& index) {
  if (index.verified.erase(key) > 0) fontStoreGeneration.fetch_add(1);
}

// Stores the first folder's file of that name that passes the cheap SHX test.
bool probe(const std::string& key, const std::vector<std::filesystem::path>& folders,
           FontNameIndex& index) {
  for (const std::filesystem::path& folder : folders) {
    // On a case-sensitive file system this meets only files named in lower case; others are found
    // by the walk, which lowers the names it indexes.
    const std::filesystem::path candidate = folder / key;
    if (isCandidateFontFile(candidate, nullptr) && isShxFile(candidate, nullptr)) {
      index.byName[key] = candidate;
      return true;
    }
  }
  return false;
}

void resetIfChanged(ScanResolverState& state) {
  std::string fingerprint = environmentFingerprint();
  const std::uint64_t generation = fontStoreGeneration.load();
  if (fingerprint == state.fingerprint && generation == state.generationSeen) return;
  state.fingerprint = std::move(fingerprint);
  state.generationSeen = generation;
  state.globalIndex = FontNameIndex{};
  state.globalScanned = false;
  state.folderIndexes.clear();
  state.roots.clear();
  state.rootsReady = false;
}

std::optional<ResolvedFontFile> resolveNearDrawing(ScanResolverState& state, const std::string& key,
                                                   const std::filesystem::path& drawingFile) {
  std::error_code error;
  const std::filesystem::path drawing = std::filesystem::absolute(drawingFile, error);
  if (error || drawing.parent_path().empty()) return std::nullopt;
  const std::string folderKey = drawing.parent_path().lexically_normal().native();
  // Emptied before try_emplace, because clearing the map afterwards would destroy the index that
  // the reference below points at.
  if (state.folderIndexes.size() >= kMaxFolderIndexes && !state.folderIndexes.contains(folderKey))
    state.folderIndexes.clear();
  const auto [entry, created] = state.folderIndexes.try_emplace(folderKey);
  FontNameIndex& index = entry->second;
  if (created) {
    const std::vector<std::filesystem::path> folders = drawingFontFolders(drawing);
    // An index filled by a probe knows just that one name and stays unscanned, so a later miss for
    // another name still leads to the walk below. Once scanned is set, a miss is final until the
    // next reset.
    if (!probe(key, folders, index)) {
      indexFontFolders(index, folders);
      index.scanned = true;
    }
  }
  ResolvedFontFile found = lookupIndexedFont(key, index);
  if (!found.path.empty()) return found;
  if (index.scanned) return std::nullopt;
  indexFontFolders(index, drawingFontFolders(drawing));
  index.scanned = true;
  found = lookupIndexedFont(key, index);
  if (!found.path.empty()) return found;
  return std::nullopt;
}

}  // namespace

ScanResolverState& scanResolverState() {
  static ScanResolverState state;
  return state;
}

void indexFontFolders(FontNameIndex& index, const std::vector<std::filesystem::path>& folders) {
  std::uint64_t budget = kIndexFileBudget;
  for (const std::filesystem::path& folder : folders) {
    if (budget == 0) break;
    // The folders share one budget: if the first yields 9990 files, the second may add 10. Earlier
    // folders win because try_emplace leaves a name that is already there.
    const FontScanResult scan = collectShxFiles({folder}, budget);
    budget -= std::min<std::uint64_t>(budget, scan.files.size());
    for (const FontFileCandidate& file : scan.files)
      index.byName.try_emplace(toLowerAscii(file.name), file.path);
  }
}

ResolvedFontFile lookupIndexedFont(const std::string& key, FontNameIndex& index) {
  const auto named = index.byName.find(key);
  if (named == index.byName.end()) return {};
  const std::filesystem::path path = named->second;
  std::uint64_t bytes = 0;
  if (!isCandidateFontFile(path, &bytes)) {
    forget(key, index);
    index.byName.erase(key);
    return {};
  }
  const std::optional<std::int64_t> lastWrite = lastWriteTime(path);
  if (!lastWrite) {
    forget(key, index);
    return {};
  }
  const std::int64_t now = steadyNanoseconds();
  const auto known = index.verified.find(key);
  // An unchanged size and write time spare the hash for 30 seconds. A file verified at second 10
  // is answered from memory at second 39 and hashed again at second 40.
  if (known != index.verified.end() && known->second.bytes == bytes &&
      known->second.lastWrite == *lastWrite &&
      now - known->second.verifiedAt < kVerificationNanoseconds) {
    return {known->second.path, known->second.digest};
  }
  std::optional<std::string> digest;
  if (isShxFile(path, nullptr)) digest = sha256FileHex(path);
  if (!digest) {
    forget(key, index);
    return {};
  }
  // A file rewritten with the same content is hashed again but does not move the generation.
  if (known != index.verified.end() && known->second.digest != *digest)
    fontStoreGeneration.fetch_add(1);
  index.verified[key] = VerifiedFontFile{path, *digest, bytes, *lastWrite, now};
  return {path, *digest};
}

ResolvedFontFile resolveFontByScan(std::string_view name, const std::filesystem::path& drawingFile,
                                   bool searchGlobalRoots) {
  const std::string key = toLowerAscii(std::string(name));
  if (!isValidKey(key)) return {};
  ScanResolverState& state = scanResolverState();
  std::lock_guard lock(state.mutex);
  resetIfChanged(state);
  if (!drawingFile.empty()) {
    if (std::optional<ResolvedFontFile> near = resolveNearDrawing(state, key, drawingFile))
      return *near;
  }
  if (!searchGlobalRoots) return {};
  ResolvedFontFile found = lookupIndexedFont(key, state.globalIndex);
  if (!found.path.empty()) return found;
  if (!state.rootsReady) {
    state.roots = defaultFontSearchRoots();
    const std::filesystem::path cacheRoot = fontCacheRoot();
    if (!cacheRoot.empty()) {
      // The cache folder goes right behind the external folders: with two of them at the head of
      // five roots it lands at index 2. The minimum keeps the position inside a shorter list.
      const std::size_t at = std::min(state.roots.size(), externalFontFolders().size());
      state.roots.insert(state.roots.begin() + static_cast<std::ptrdiff_t>(at),
                         cacheRoot / "fonts");
    }
    state.rootsReady = true;
  }
  // Roots are probed one at a time so that a file which passes the probe but fails verification
  // does not hide a good one in a later root.
  for (const std::filesystem::path& root : state.roots) {
    if (!probe(key, {root}, state.globalIndex)) continue;
    found = lookupIndexedFont(key, state.globalIndex);
    if (!found.path.empty()) return found;
  }
  if (!state.globalScanned) {
    indexFontFolders(state.globalIndex, state.roots);
    state.globalScanned = true;
  }
  return lookupIndexedFont(key, state.globalIndex);
}

}  // namespace kv::shx
