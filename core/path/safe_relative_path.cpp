// The safe-relative-path test over both separators.
#include "core/path/safe_relative_path.h"

#include <string_view>

#include "platform/paths/windows_path.h"

namespace kv {

bool isSafeRelativePath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty()) return false;
  // A NUL byte ends the name the operating system sees, so "..\0x" would act as "..".
  if (text.find('\0') != std::string::npos) return false;
  const platform::RecordedPath parts = platform::splitRecordedPath(text);
  if (!parts.rootName.empty() || parts.hasRootDirectory) return false;
  // Runs of separators already count as one, so a path without ".", ".." or empty elements is
  // its own lexically normal form.
  for (const std::string& element : parts.elements) {
    if (element.empty() || element == "." || element == "..") return false;
  }
  return true;
}

}  // namespace kv
