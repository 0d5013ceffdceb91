/*
 * Copies scanned fonts into a cache whose files are named by their SHA-256 digest, and records
 * each font name in a catalog. An import takes the catalog lock, loads the existing lines, stores
 * the files one by one, then publishes the merged catalog and updates the index from the same
 * lines. A file that fails is counted and skipped without stopping the others. The font files go
 * in before the catalog that names them, so a failed publish leaves at most unlisted files behind.
 */
#include "text/shx/font_import.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvgit/file_services.h"
#include "kalvgit/write_through_move.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/sync.h"
#include "text/ascii_text.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_catalog.h"
#include "text/shx/internal/shx_paths.h"

namespace kv::shx {
namespace {

bool isSymlink(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_symlink(path, error);
}

// Follows links, so a dangling link counts as absent; storeFont therefore tests for a link first.
// An entry that is there but cannot be classified counts as present.
bool entryExists(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return status.type() != std::filesystem::file_type::not_found &&
         status.type() != std::filesystem::file_type::none;
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// An unreadable file has no digest and so never matches.
bool hasDigest(const std::filesystem::path& path, const std::string& digest) {
  const std::optional<std::string> actual = sha256FileHex(path);
  return actual && *actual == digest;
}

// The catalog lines a reader accepts: 3 to 2047 bytes, beginning with "v1" and a tab.
std::set<std::string> loadCatalogLines(const std::filesystem::path& catalog) {
  // The set merges repeated lines and orders them by bytes, so the published catalog does not
  // depend on scan order.
  std::set<std::string> lines;
  if (!internal::isRegularFile(catalog)) return lines;
  std::ifstream in(catalog, std::ios::binary);
  forEachBoundedLine(in, kMaxCatalogLineBytes - 1, kMaxCatalogLines, [&](std::string_view line) {
    if (line.size() >= 3 && line.starts_with("v1\t")) lines.emplace(line);
  });
  return lines;
}

// Lower-cased catalog name -> digest text, the first line of a name winning.
std::map<std::string, std::string> catalogNames(const std::set<std::string>& lines) {
  std::map<std::string, std::string> names;
  for (const std::string& line : lines) {
    const std::optional<CatalogFields> fields = splitCatalogLine(line);
    // Because the set is sorted, the winner among lines of one name is the first in byte order,
    // not the oldest.
    if (fields) names.try_emplace(toLowerAscii(fields->name), std::string(fields->digest));
  }
  return names;
}

// A new file holding source's bytes, created exclusively without following links and flushed,
// so a planted link or a stale copy is never written through.
bool copyExclusive(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::optional<std::string> bytes =
      kalvgit::readBoundedRegularFile(source, static_cast<std::size_t>(kMaxFontFileBytes));
  if (!bytes) return false;
  const int fd = platform::createExclusiveFile(target);
  if (fd < 0) return false;
  const bool written = platform::applyDefaultFileMode(fd) &&
                       platform::writeAll(fd, bytes->data(), bytes->size()) &&
                       platform::syncDescriptor(fd);
  // Closed even when writing failed, so the descriptor does not leak; a failed close also fails
  // the copy, since it can report a late write error.
  const bool closed = ::close(fd) == 0;
  return written && closed;
}

enum class Stored { imported, existing, rejected };

// Gives target the file's content and reports how. The name is the digest, so the same font
// arriving under two names is stored once.
Stored storeFont(const FontFileCandidate& file, const std::string& digest,
                 const std::filesystem::path& fonts) {
  const std::filesystem::path target = fonts / (digest + ".shx");
  if (isSymlink(target)) return Stored::rejected;
  // A file already there counts only if its bytes still hash to its name; a damaged one is
  // rejected, not overwritten.
  if (entryExists(target)) return hasDigest(target, digest) ? Stored::existing : Stored::rejected;
  // Staged in the same folder, so the move to target stays within one directory.
  const std::filesystem::path staged = fonts / (digest + ".tmp");
  // The staged copy is hashed again because the source may have changed since its digest was
  // taken.
  if (!copyExclusive(file.path, staged) || !hasDigest(staged, digest)) {
    removeQuietly(staged);
    return Stored::rejected;
  }
  if (moveFileWriteThrough(staged, target, false)) return Stored::imported;
  removeQuietly(staged);
  // Another writer may have published the same content first.
  return hasDigest(target, digest) ? Stored::existing : Stored::rejected;
}

}  // namespace

// Appends to text and rows together, so the catalog and the index describe the same fonts. A line
// that fails a check goes into neither and so vanishes from the next published catalog.
void rebuildCatalog(const std::set<std::string>& lines, std::string& text,
                    std::vector<FontIndexRow>& rows) {
  for (const std::string& line : lines) {
    if (line.size() < 4) continue;
    const std::optional<CatalogFields> fields = splitCatalogLine(line);
    if (!fields || !isSha256Hex(fields->digest)) continue;
    // Read as strtoull would: leading white space, then digits up to the first other character.
    std::string_view size = fields->bytes;
    while (!size.empty() && (size.front() == ' ' || (size.front() >= '\t' && size.front() <= '\r')))
      size.remove_prefix(1);
    if (size.starts_with('+')) size.remove_prefix(1);
    std::uint64_t bytes = 0;
    // " +12x" gives 12, while a size with no digits, a minus sign or a value beyond 64 bits drops
    // the line.
    if (std::from_chars(size.data(), size.data() + size.size(), bytes).ec != std::errc()) continue;
    // Each digest is cut to its first 16 hex digits, 64 bits. The name is hashed as decoded, with
    // its case kept.
    rows.push_back({hex16ToU64(sha256Hex(fields->name)), hex16ToU64(fields->digest), bytes});
    text += line;
    text += '\n';
  }
}

FontImportResult importFontsIntoCache(const FontScanResult& scan,
                                      const std::filesystem::path& cacheRoot) {
  FontImportResult result;
  // An empty root is the refused shared fallback of fontCacheRoot: nothing may be written.
  if (cacheRoot.empty()) {
    result.message = "Cannot create font cache directory";
    return result;
  }
  const std::filesystem::path fonts = cacheRoot / "fonts";
  // Tested before create_directories, which would follow a link; the folder is checked once more
  // after creation.
  if (isSymlink(cacheRoot) || isSymlink(fonts)) {
    result.message = "Symlinked SHX cache rejected";
    return result;
  }
  std::error_code error;
  std::filesystem::create_directories(fonts, error);
  if (error || !internal::isRealDirectory(fonts)) {
    result.message = "Cannot create font cache directory";
    return result;
  }
  // Held from reading the catalog to rebuilding its index, so two imports never drop each other's
  // lines and the index always follows the catalog last published.
  platform::FileLock catalogLock;
  // The lock file lies in the cache root, so the folders must have been created by now.
  if (!catalogLock.acquireWaiting(cacheRoot / "catalog.lock")) {
    result.message = "Could not publish font catalog";
    return result;
  }
  const std::filesystem::path catalog = cacheRoot / "catalog.tsv";
  std::set<std::string> lines = loadCatalogLines(catalog);
  std::map<std::string, std::string> names = catalogNames(lines);

  for (const FontFileCandidate& file : scan.files) {
    std::optional<std::string> digest;
    // A file failing either test keeps an empty digest and is counted as rejected below.
    if (isCandidateFontFile(file.path, nullptr) && isShxFile(file.path, nullptr))
      digest = sha256FileHex(file.path);
    const std::optional<std::string> fileName = internal::utf8Text(file.path.filename());
    if (!digest || !isSha256Hex(*digest) || !fileName) {
      ++result.rejected;
      continue;
    }
    std::string name = *fileName;
    std::string key = toLowerAscii(name);
    const auto known = names.find(key);
    // If "txt.shx" is known with digest A, a "TXT.SHX" with digest B is registered as
    // "TXT__B.shx". With the same digest it keeps its own name.
    if (known != names.end() && known->second != *digest) {
      const std::optional<std::string> stem = internal::utf8Text(file.path.stem());
      name = stem.value_or(std::string()) + "__" + *digest + ".shx";
      key = toLowerAscii(name);
      result.message += "SHX same-name variant registered as " + name + "; ";
    }
    // Claims the name for the rest of this scan, so a later file with the same name but other
    // content becomes a variant. A name already known keeps its digest.
    names.try_emplace(key, *digest);
    switch (storeFont(file, *digest, fonts)) {
      case Stored::imported:
        ++result.imported;
        break;
      case Stored::existing:
        ++result.existing;
        break;
      case Stored::rejected:
        ++result.rejected;
        // Continues the file loop, not the switch, so a rejected file gets no catalog line.
        continue;
    }
    // Importing an unchanged font again yields an identical line, which the set absorbs.
    lines.insert(catalogLine(name, *digest, file.bytes));
  }

  std::string text;
  std::vector<FontIndexRow> rows;
  rebuildCatalog(lines, text, rows);
  // On failure the index and the counter stay untouched, as the names still resolve through the
  // old catalog.
  if (!kalvgit::publishMetadataAtomically(catalog, text, true).ok) {
    result.message = "Could not publish font catalog";
    return result;
  }
  result.indexUpdated = updateFontIndex(cacheRoot, rows);
  if (!result.indexUpdated)
    result.message = "Files imported; KalvDB index unavailable (catalog preserved)";
  // Advanced even when the index update failed, because the new catalog is already in place.
  fontStoreGeneration.fetch_add(1);
  return result;
}

}  // namespace kv::shx
