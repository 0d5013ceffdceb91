// Root-name rules and splitting of Windows-recorded path text.
#include "platform/paths/windows_path.h"

namespace kv::platform {
namespace {

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of the root name at the start of text, following the Windows rules: a device prefix
// "\\?\", "\\.\" or "\??\", a network prefix "\\server", or a drive letter and colon.
std::size_t rootNameLength(std::string_view text) {
  const std::size_t n = text.size();
  if (n >= 4 && isPathSeparator(text[0]) && isPathSeparator(text[3])) {
    const bool device = isPathSeparator(text[1]) && (text[2] == '?' || text[2] == '.');
    const bool ntPrefix = text[1] == '?' && text[2] == '?';
    if (device || ntPrefix) return 3;
  }
  if (n >= 3 && isPathSeparator(text[0]) && isPathSeparator(text[1]) && !isPathSeparator(text[2])) {
    std::size_t end = 2;
    while (end < n && !isPathSeparator(text[end]))
      ++end;
    return end;
  }
  if (n >= 2 && isAsciiLetter(text[0]) && text[1] == ':') return 2;
  return 0;
}

}  // namespace

RecordedPath splitRecordedPath(std::string_view text) {
  RecordedPath out;
  const std::size_t rootEnd = rootNameLength(text);
  out.rootName.assign(text.substr(0, rootEnd));
  std::size_t pos = rootEnd;
  if (pos < text.size() && isPathSeparator(text[pos])) {
    out.hasRootDirectory = true;
    while (pos < text.size() && isPathSeparator(text[pos]))
      ++pos;
  }
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !isPathSeparator(text[end]))
      ++end;
    out.elements.emplace_back(text.substr(pos, end - pos));
    if (end == text.size()) break;
    while (end < text.size() && isPathSeparator(text[end]))
      ++end;
    if (end == text.size()) out.elements.emplace_back();  // trailing separator
    pos = end;
  }
  return out;
}

std::string joinRecordedPath(const RecordedPath& path) {
  std::string text = path.rootName;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (path.hasRootDirectory) text.push_back('/');
  for (std::size_t i = 0; i < path.elements.size(); ++i) {
    if (i > 0) text.push_back('/');
    text += path.elements[i];
  }
  return text;
}

}  // namespace kv::platform
