// Resolving, recording and checking the path of an attached source.
#include "xref/xref_source_path.h"

#include <system_error>

#include "xref/reference_paths.h"

namespace kv {

std::filesystem::path resolveXrefSourcePath(const std::filesystem::path& sourcePath,
                                            const std::filesystem::path& hostPath) {
  std::error_code error;
  std::filesystem::path joined = sourcePath;
  // A relative source is joined to the host's folder: host "/a/b/h.dwg" and source "../c/d.dwg"
  // give "/a/b/../c/d.dwg", which becomes "/a/c/d.dwg" below if no symbolic link is involved.
  if (!sourcePath.is_absolute()) {
    const std::filesystem::path base =
        hostPath.empty() ? std::filesystem::current_path(error)
                         : std::filesystem::absolute(hostPath, error).parent_path();
    joined = base / sourcePath;
  }
  // The weak form also accepts a path whose last parts do not exist, so a missing file still gets
  // a path here and is refused later by validateXrefSource().
  std::filesystem::path resolved = std::filesystem::weakly_canonical(joined, error);
  // The validation that follows refuses whatever the file system could not resolve.
  if (error) return joined.lexically_normal();
  return resolved;
}

std::string storedXrefPath(const std::filesystem::path& sourcePath,
                           const std::filesystem::path& resolvedPath,
                           const std::filesystem::path& hostPath) {
  // Without a saved host there is no folder for a relative path to start from, so the resolved
  // path is recorded. Otherwise "./refs/../a.dwg" is recorded as "a.dwg".
  if (sourcePath.is_absolute() || hostPath.empty()) return portablePathString(resolvedPath);
  return portablePathString(sourcePath.lexically_normal());
}

bool validateXrefSource(const std::filesystem::path& resolvedPath,
                        const std::filesystem::path& hostPath, std::string* error) {
  std::string message;
  try {
    std::error_code ignored;
    // With an error code the query returns false instead of throwing, so a missing or unreadable
    // path takes this branch too. It comes first, so the later tests deal with an existing file.
    if (!std::filesystem::is_regular_file(resolvedPath, ignored)) {
      message = "External reference is not a regular file: " + portablePathString(resolvedPath);
    } else if (resolvedPath.native().find('\\') != std::string::npos) {
      // Stored paths read '\\' as a separator, so such a name would come back as another file.
      message = "External reference path cannot be stored portably: " + resolvedPath.native();
    } else if (!hasDwgOrDxfExtension(resolvedPath)) {
      message = "XREF requires a DWG or DXF source";
    } else if (!hostPath.empty() &&
               fileIdentityKey(resolvedPath).key() == fileIdentityKey(hostPath).key()) {
      message = "Cannot attach the current drawing as its own external reference";
    } else {
      return true;
    }
  } catch (const std::system_error& e) {
    message = e.what();
  }
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace kv
