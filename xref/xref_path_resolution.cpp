/*
 * Turns the path text recorded in a drawing into a file on this machine. The text is first split
 * into a RecordedForm, whose flags choose where to probe: the recorded place itself, or the host
 * folder and then the search roots. What is still not found goes to recovery, which looks for the
 * tail of an absolute path and then for the bare file name. One XrefResolution passes through all
 * these steps, gathering the tried paths and, at the end, the outcome.
 */
#include "xref/xref_path_resolution.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <span>
#include <system_error>
#include <utility>

#include "core/path/utf8_path.h"
#include "platform/paths/windows_path.h"
#include "xref/folder_walk.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_index.h"

namespace kv {
namespace {

struct RecordedForm {
  bool absolute = false;
  bool posix = false;                 // starts with '/'
  bool otherRoot = false;             // a drive or share this machine cannot reach
  std::vector<std::string> elements;  // "." dropped, ".." applied where it can be
};

// Reduces the text to elements without touching the file system. "../a/./../b.dwg" becomes ".."
// and "b.dwg": the "." is dropped, the second ".." cancels "a", and the first stays because
// nothing precedes it.
RecordedForm readRecordedPath(std::string_view text) {
  const platform::RecordedPath split = platform::splitRecordedPath(text);
  RecordedForm form;
  form.posix = text.starts_with('/');
  form.absolute = form.posix || (!split.rootName.empty() && split.hasRootDirectory);
  // A root name without a root directory sets otherRoot but not absolute, so such a path skips the
  // relocated search and goes straight to the file name search.
  form.otherRoot = !split.rootName.empty() && !form.posix;
  // Wider than absolute: text with a root directory but no root name counts too, since a leading
  // ".." has to be dropped there as well.
  const bool rooted = form.absolute || split.hasRootDirectory;
  for (const std::string& element : split.elements) {
    if (element == ".") continue;
    if (element == "..") {
      if (!form.elements.empty() && form.elements.back() != "..") {
        form.elements.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing lies above a root
    }
    form.elements.push_back(element);
  }
  return form;
}

std::filesystem::path joinElements(std::filesystem::path base,
                                   std::span<const std::string> elements) {
  for (const std::string& element : elements)
    base /= element;
  return base;
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(path, error);
  return regular && !error;
}

bool isDirectory(const std::filesystem::path& path) {
  std::error_code error;
  const bool folder = std::filesystem::is_directory(path, error);
  return folder && !error;
}

// Falls back from file identity to the path key and then to the raw path, so that files without an
// identity do not collapse into one empty key.
std::string dedupeKey(const std::filesystem::path& canonical) {
  const FileIdentityKey identity = fileIdentityKey(canonical);
  if (const std::string& key = identity.key(); !key.empty()) return key;
  try {
    return canonicalPathKey(canonical);
  } catch (const std::exception&) {
    return canonical.native();
  }
}

// Turns the number of distinct files into the outcome: one resolves, two or more are ambiguous and
// leave resolvedPath unset, and none is missing and leaves method alone.
void finishRecovery(XrefResolution& result, std::vector<std::filesystem::path> found,
                    XrefResolutionMethod method) {
  result.candidates = std::move(found);
  if (result.candidates.size() == 1) {
    result.resolvedPath = result.candidates.front();
    result.status = XrefResolutionStatus::RESOLVED;
    result.method = method;
  } else if (result.candidates.size() >= 2) {
    result.status = XrefResolutionStatus::AMBIGUOUS;
    result.method = method;
  } else {
    result.status = XrefResolutionStatus::MISSING;
  }
}

std::vector<std::filesystem::path> recoveryBases(const std::filesystem::path& host,
                                                 const XrefResolutionOptions& options) {
  std::vector<std::filesystem::path> bases;
  if (!host.empty()) bases.push_back(host);
  for (const std::filesystem::path& root : options.searchRoots)
    if (!root.empty()) bases.push_back(root);
  return bases;
}

// Looks for the tail of a missing absolute path under the host folder and the roots.
bool resolveRelocated(XrefResolution& result, const RecordedForm& form,
                      const std::filesystem::path& host, const XrefResolutionOptions& options) {
  // A lone file name has no folder to match and is left to recoverByFileName.
  if (form.elements.size() < 2) return false;
  const std::vector<std::filesystem::path> bases = recoveryBases(host, options);
  // Longest tail first, down to the last folder and the name: the elements jobs, a, ref, x.dwg
  // give jobs/a/ref/x.dwg, a/ref/x.dwg and ref/x.dwg, each tried under every base. The first tail
  // with a hit decides, so a fuller match is not mixed with looser ones.
  for (std::size_t first = 0; first + 2 <= form.elements.size(); ++first) {
    const std::span<const std::string> suffix(form.elements.data() + first,
                                              form.elements.size() - first);
    std::unordered_set<std::string> keys;
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& base : bases) {
      const std::filesystem::path candidate = joinElements(base, suffix).lexically_normal();
      result.noteTried(candidate);
      if (!isRegularFile(candidate)) continue;
      const std::filesystem::path canonical = canonicalPath(candidate);
      if (keys.insert(dedupeKey(canonical)).second) found.push_back(canonical);
    }
    // True is returned also when two bases hold different files for the tail: the ambiguous result
    // ends the search, and the file name search does not run.
    if (!found.empty()) {
      finishRecovery(result, std::move(found), XrefResolutionMethod::RELOCATED_RELATIVE);
      return true;
    }
  }
  return false;
}

void recoverByFileName(XrefResolution& result, const RecordedForm& form,
                       const std::filesystem::path& host, const XrefResolutionOptions& options) {
  if (!options.allowRecovery || form.elements.empty() || form.elements.back().empty()) {
    result.status = XrefResolutionStatus::MISSING;
    return;
  }
  const std::filesystem::path fileName(form.elements.back());
  std::vector<std::filesystem::path> found;
  if (options.pathIndex != nullptr) {
    // The index searches its own roots to its own depth; host and searchDepth play no part on this
    // road.
    found = options.pathIndex->findCandidates(fileName);
    for (const std::filesystem::path& candidate : found)
      result.noteTried(candidate);
  } else {
    std::vector<std::filesystem::path> folders;
    if (!host.empty()) folders.push_back(host);
    for (const std::filesystem::path& root : options.searchRoots) {
      if (!root.empty() && std::find(folders.begin(), folders.end(), root) == folders.end())
        folders.push_back(root);
    }
    // Shared by all folders, so a file reached through overlapping folders counts once and the
    // limit of two spans them all.
    std::unordered_set<std::string> keys;
    for (const std::filesystem::path& folder : folders) {
      searchXrefFileByName(folder, fileName, options.searchDepth, result, found, keys);
      if (found.size() >= 2) break;
    }
  }
  finishRecovery(result, std::move(found), XrefResolutionMethod::FILENAME_RECOVERY);
}

}  // namespace

const char* xrefResolutionStatusName(std::uint8_t status) {
  switch (status) {
    case 0:
      return "RESOLVED";
    case 1:
      return "MISSING";
    case 2:
      return "CYCLE";
    case 4:
      return "AMBIGUOUS";
    default:
      return "INVALID";
  }
}

const char* xrefResolutionMethodName(std::uint8_t method) {
  // Indexed by the method number, so the order of the names matters; 6 and above give "UNKNOWN".
  static constexpr const char* kNames[] = {"NONE",
                                           "RECORDED_ABSOLUTE",
                                           "HOST_RELATIVE",
                                           "SEARCH_ROOT_RELATIVE",
                                           "FILENAME_RECOVERY",
                                           "RELOCATED_RELATIVE"};
  return method < std::size(kNames) ? kNames[method] : "UNKNOWN";
}

// Paths are normalised before they are compared, so "a/./b" and "a/b" are listed once, in the
// order of the first attempt.
void XrefResolution::noteTried(const std::filesystem::path& candidate) {
  std::filesystem::path normal = candidate.lexically_normal();
  if (std::find(tried.begin(), tried.end(), normal) == tried.end())
    tried.push_back(std::move(normal));
}

// Records the attempt before testing it, so misses are listed too; the other fields change only on
// a hit.
bool XrefResolution::tryCandidate(const std::filesystem::path& candidate,
                                  XrefResolutionMethod how) {
  noteTried(candidate);
  if (!isRegularFile(candidate)) return false;
  resolvedPath = canonicalPath(candidate);
  status = XrefResolutionStatus::RESOLVED;
  method = how;
  return true;
}

XrefResolution resolveXrefPath(std::string_view recordedPath,
                               const std::filesystem::path& hostFolder,
                               const XrefResolutionOptions& options) {
  XrefResolution result;
  result.recordedPath = std::string(recordedPath);
  // A NUL byte would cut the name short in the system and open another file than the recorded one.
  if (recordedPath.empty() || holdsNulByte(recordedPath)) {
    result.status = XrefResolutionStatus::INVALID;
    return result;
  }
  const RecordedForm form = readRecordedPath(recordedPath);
  if (form.absolute) {
    // A drive or share path names another machine's file system: it is listed, not probed.
    if (form.posix) {
      if (result.tryCandidate(joinElements("/", form.elements),
                              XrefResolutionMethod::RECORDED_ABSOLUTE))
        return result;
    } else {
      result.noteTried(std::filesystem::path(result.recordedPath));
    }
    if (options.allowRecovery && resolveRelocated(result, form, hostFolder, options)) return result;
  } else if (!form.otherRoot) {
    // "\x" keeps only the host's root, which on this system is "/".
    const bool rootRelative = recordedPath.starts_with('\\');
    if (!hostFolder.empty()) {
      const std::filesystem::path base = rootRelative ? std::filesystem::path("/") : hostFolder;
      if (result.tryCandidate(joinElements(base, form.elements),
                              XrefResolutionMethod::HOST_RELATIVE))
        return result;
    }
    // The first root with a hit wins, even if a later root holds the same relative path; only
    // recovery can report AMBIGUOUS.
    for (const std::filesystem::path& root : options.searchRoots) {
      if (root.empty()) continue;
      const std::filesystem::path base = rootRelative ? std::filesystem::path("/") : root;
      if (result.tryCandidate(joinElements(base, form.elements),
                              XrefResolutionMethod::SEARCH_ROOT_RELATIVE))
        return result;
    }
  } else {
    result.noteTried(std::filesystem::path(result.recordedPath));
  }
  // Roads that found nothing end here, and this call sets the final status, which is MISSING when
  // recovery is off.
  recoverByFileName(result, form, hostFolder, options);
  return result;
}

// Folders are ignored, and a name that cannot be folded matches nothing.
bool xrefFileNameMatches(const std::filesystem::path& a, const std::filesystem::path& b) {
  try {
    return caseFoldedPathKey(a.filename()) == caseFoldedPathKey(b.filename());
  } catch (const std::exception&) {
    return false;
  }
}

// Adds to found and seenKeys rather than starting afresh, so a caller can run it over several
// folders. In the callback, true continues the walk and false ends it, which happens once two
// distinct files are known.
void searchXrefFileByName(const std::filesystem::path& root, const std::filesystem::path& fileName,
                          std::uint32_t maxDepth, XrefResolution& resolution,
                          std::vector<std::filesystem::path>& found,
                          std::unordered_set<std::string>& seenKeys) {
  if (fileName.empty() || root.empty() || !isDirectory(root)) return;
  walkFoldersBreadthFirst(
      root, maxDepth, [&](const std::filesystem::path& entry, std::filesystem::file_status status) {
        if (!std::filesystem::is_regular_file(status) || !xrefFileNameMatches(entry, fileName))
          return true;
        resolution.noteTried(entry);
        const std::filesystem::path canonical = canonicalPath(entry);
        if (seenKeys.insert(dedupeKey(canonical)).second) found.push_back(canonical);
        return found.size() < 2;
      });
}

}  // namespace kv
