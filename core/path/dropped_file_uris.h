// The file names of a drag-and-drop "text/uri-list", the form in which drops arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A drop carries at most this many entries; the rest of a longer list is ignored.
inline constexpr std::size_t kMaxDroppedUris = 4096;
// The longest file name the window takes, in UTF-16 units.
inline constexpr std::size_t kMaxDroppedNameUnits = 32766;

// The local paths of the list, in order: lines split at CR LF (or LF), "#" comment lines and
// blank lines ignored; a line counts only as "file://" (scheme without case) with an empty or
// "localhost" host and an absolute path whose percent escapes decode to UTF-8 of 1 to 32766
// UTF-16 units without NUL, query or fragment. Every other line is skipped.
std::vector<std::string> parseDroppedFileUris(std::string_view uriList);

}  // namespace kv
