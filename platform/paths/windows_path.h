// Splits path text that may have been recorded on Windows: both separators, drive letters and
// network or device prefixes, which std::filesystem on Linux reads as plain file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

struct RecordedPath {
  // "C:" for a drive (also drive-relative "C:x"), "\\srv" for a network share, "\\?" or "\\."
  // or "\??" for a device prefix; kept as written. Empty when the path has none.
  std::string rootName;
  bool hasRootDirectory = false;  // a separator directly after the root name (or at the start)
  // The names between separators; runs of separators count as one, and a trailing separator
  // adds one final empty element, as std::filesystem iterates "a/b/".
  std::vector<std::string> elements;
};

inline constexpr bool isPathSeparator(char c) {
  return c == '/' || c == '\\';
}

// Splits text on '/' and '\\' with the root-name rules of Windows paths.
RecordedPath splitRecordedPath(std::string_view text);

// The same path written with '/' separators: root name (its separators turned to '/'), the
// root directory and the elements.
std::string joinRecordedPath(const RecordedPath& path);

}  // namespace kv::platform
