/*
 * Takes a discovery and files each resource by kind: fonts and linetypes go to the cache, LISP
 * sources to the LISP folder, and SHX fonts into a queue imported in one call at the end. A file
 * is digested first, then tested for its kind, then copied under a folder named from the digest,
 * and a failure is counted without stopping the others. A separate walk loads the cached linetypes
 * again later. The path helpers decide what lies inside a folder and whether a link is on the way;
 * the copy step uses them too.
 */
#include "lisp/appload/appload_import.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/hash/sha256.h"
#include "lisp/appload/appload_cache_root.h"
#include "lisp/appload/appload_discovery.h"
#include "lisp/appload/lisp_source_acceptance.h"
#include "lisp/library/lisp_source_inspection.h"
#include "platform/fs/exclusive_file.h"
#include "text/linetypes/lin_file.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_import.h"

namespace kv {

namespace {

// SHX is left out because it takes its own route through the queue.
bool isFontKind(ApploadResourceKind kind) {
  return kind == ApploadResourceKind::kTrueTypeFont || kind == ApploadResourceKind::kOpenTypeFont ||
         kind == ApploadResourceKind::kFontCollection;
}

// Part of the digest becomes a folder name, so this also ensures that the name holds no separator
// or dot.
bool isLowerHexDigest(const std::string& digest) {
  return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool isInsideSystemFontFolder(const std::filesystem::path& path,
                              const std::vector<std::filesystem::path>& systemFolders) {
  return std::any_of(
      systemFolders.begin(), systemFolders.end(),
      [&](const std::filesystem::path& folder) { return isStrictlyInsideFolder(path, folder); });
}

bool hasLinExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return extension == ".lin";
}

}  // namespace

// Both roots are checked before any file is touched; if either fails, the whole discovery is
// reported as refused and nothing is copied.
ApploadImportReport importApploadResources(const ApploadDiscovery& discovery,
                                           const std::filesystem::path& cacheRoot,
                                           const std::filesystem::path& lispTarget) {
  ApploadImportReport report;
  if (cacheRoot.empty() || lispTarget.empty()) {
    report.messages.emplace_back(kApploadNoCacheMessage);
    report.refused = discovery.resources.size();
    return report;
  }
  // Tests the two folders themselves; links further up the path are caught by copyInto through
  // hasSymlinkAncestor.
  if (platform::isSymbolicLink(cacheRoot) || platform::isSymbolicLink(lispTarget)) {
    report.messages.emplace_back(kApploadLinkedFolderMessage);
    report.refused = discovery.resources.size();
    return report;
  }
  const std::vector<std::filesystem::path> systemFolders = windowsFontFolders();
  shx::FontScanResult shxQueue;
  for (const ApploadResource& resource : discovery.resources) {
    // The normalized name serves messages and the SHX queue. Destinations below use the name as
    // found on disk.
    const std::string fileName = normalizeResourcePath(resource.path.filename());
    // Comes before the digest, so fonts that are already installed are neither read nor copied.
    if (isFontKind(resource.kind) && isInsideSystemFontFolder(resource.path, systemFolders)) {
      ++report.systemFontsInPlace;
      continue;
    }
    if (resource.kind == ApploadResourceKind::kCompiledLisp) {
      ++report.refused;
      continue;
    }
    // Neither digested nor tested in this loop; the SHX import reports its own imported, existing
    // and rejected counts.
    if (resource.kind == ApploadResourceKind::kShxFont) {
      shxQueue.files.push_back({resource.path, fileName, resource.sizeBytes, {}});
      continue;
    }
    const std::optional<std::string> digest =
        sha256FileHex(resource.path, platform::FollowLinks::kNo);
    if (!digest || !isLowerHexDigest(*digest)) {
      ++report.refused;
      continue;
    }
    // 32 of the 64 digits are used. Two different files both named "acad.lin" thus get separate
    // folders, while the same file imported again leads to the same destination, where copyInto
    // compares the full digest.
    const std::string folder = digest->substr(0, kApploadDigestFolderChars);
    std::filesystem::path destination;
    if (resource.kind == ApploadResourceKind::kLinetypeFile) {
      destination = cacheRoot / kApploadLinFolder / folder / resource.path.filename();
    } else if (resource.kind == ApploadResourceKind::kLispSource) {
      destination = lispTarget / kImportedLispFolder / folder / resource.path.filename();
    } else {
      destination = cacheRoot / kApploadFontFolder / folder / resource.path.filename();
    }
    // Runs before the copy, so a source that fails to read does not reach the LISP folder.
    if (resource.kind == ApploadResourceKind::kLispSource && !validateLispSource(resource.path)) {
      ++report.refused;
      report.messages.push_back("LISP unsupported or invalid: " + fileName);
      continue;
    }
    if (resource.kind == ApploadResourceKind::kLinetypeFile) {
      LinLoadReport linReport;
      std::string error;
      // Loading from the source doubles as the validity test: a file that does not load is not
      // cached. The counters below record loading, so they do not depend on the copy.
      if (!loadLinFile(resource.path, &linReport, &error, LinUnits::kAutomatic)) {
        ++report.refused;
        report.messages.push_back("LIN skipped: " + fileName + ": " + error);
        continue;
      }
      report.linetypesLoaded += linReport.loaded;
      report.complexSkipped += linReport.complexSkipped;
    }
    // Repeats the discovery's test, since the file may have changed between the preview and the
    // import.
    if (isFontKind(resource.kind) && !looksLikeFontFile(resource.path, resource.kind)) {
      ++report.refused;
      continue;
    }
    bool alreadyPresent = false;
    // The digest taken above goes along so that the copy can be checked against the bytes that
    // were examined here.
    if (!resource.copyInto(destination, *digest, &alreadyPresent)) {
      ++report.refused;
      report.messages.push_back("Copy failed: " + fileName);
      continue;
    }
    // Overlaps the counters below: importing three cached fonts again adds 3 to alreadyPresent and
    // 3 to fontsCopied.
    if (alreadyPresent) ++report.alreadyPresent;
    if (resource.kind == ApploadResourceKind::kLispSource) ++report.lispCopied;
    if (isFontKind(resource.kind)) ++report.fontsCopied;
  }
  // SHX fonts go to the root given by shx::fontCacheRoot(), not to cacheRoot.
  if (!shxQueue.files.empty()) {
    const shx::FontImportResult shx = shx::importFontsIntoCache(shxQueue, shx::fontCacheRoot());
    report.shxImported = shx.imported;
    report.alreadyPresent += shx.existing;
    report.refused += shx.rejected;
    if (!shx.message.empty()) report.messages.push_back(shx.message);
  }
  return report;
}

std::uint64_t importLinetypeResources(const std::filesystem::path& cacheRoot) {
  const std::filesystem::path folder = cacheRoot / kApploadLinFolder;
  std::error_code ec;
  if (cacheRoot.empty() || platform::isSymbolicLink(folder) ||
      !std::filesystem::is_directory(folder, ec))
    return 0;
  std::uint64_t loaded = 0;
  std::uint64_t counted = 0;
  std::filesystem::recursive_directory_iterator walk(
      folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
    // Folders count as well as files. The 4097th entry ends the walk, and what was loaded before
    // it stays loaded.
    if (++counted > kMaxCachedLinEntries) break;
    const std::filesystem::directory_entry& item = *walk;
    std::error_code typeError;
    if (walk.depth() >= kCachedLinDepth || item.is_symlink(typeError)) {
      walk.disable_recursion_pending();
      continue;
    }
    // With a depth limit of 3, a folder at depth 2 is not entered, so entries at depths 0 to 2 are
    // seen. The import writes digest folders at depth 0 and their files at depth 1.
    if (walk.depth() + 1 >= kCachedLinDepth) walk.disable_recursion_pending();
    if (!item.is_regular_file(typeError) || !hasLinExtension(item.path())) continue;
    LinLoadReport linReport;
    // A file that fails to load is passed over without a message and adds nothing to the result.
    if (loadLinFile(item.path(), &linReport, nullptr, LinUnits::kAutomatic))
      loaded += linReport.loaded;
  }
  return loaded;
}

// Compares whole path components after resolving links in the existing part. For the folder
// /usr/share/fonts, "/usr/share/fonts/a/b.ttf" leaves "a/b.ttf" and is inside, while
// "/usr/share/fontsX/b.ttf" leaves "../fontsX/b.ttf" and is not.
bool isStrictlyInsideFolder(const std::filesystem::path& path,
                            const std::filesystem::path& folder) {
  std::error_code pathError, folderError;
  const std::filesystem::path canonicalPath = std::filesystem::weakly_canonical(path, pathError);
  const std::filesystem::path canonicalFolder =
      std::filesystem::weakly_canonical(folder, folderError);
  // An unresolved path counts as outside, so the import then treats the font as one to copy.
  if (pathError || folderError) return false;
  const std::filesystem::path relative = canonicalPath.lexically_relative(canonicalFolder);
  // "." means the folder itself; an empty result means that no relative path exists between the
  // two.
  if (relative.empty() || relative.has_root_path() || relative == ".") return false;
  return std::none_of(relative.begin(), relative.end(),
                      [](const std::filesystem::path& part) { return part == ".."; });
}

// Grows the path one component at a time: "/", "/home", "/home/x" and so on, testing each prefix.
bool hasSymlinkAncestor(const std::filesystem::path& path) {
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : path) {
    prefix /= part;
    if (platform::isSymbolicLink(prefix)) return true;
  }
  return false;
}

}  // namespace kv
