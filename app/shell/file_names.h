// Names the window's file operations propose and show: the Save As proposal, the version-store
// guide beside the program, and the paper and orientation words of the plot status.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::ui {

// The tab's path when it has one; otherwise the display name's stem and ".kvbin", or
// "drawing.kvbin" for an empty stem or "Untitled".
std::string defaultSaveFileName(std::string_view tabPath, std::string_view displayName);

// executableFolder/docs/kalvgit/guide_ko.html when that is a regular file, else empty.
std::filesystem::path versionStoreGuidePath(const std::filesystem::path& executableFolder);

// "A0" to "A3" for the codes 0 to 3, "A4" for any other.
std::string_view paperSizeName(int paperCode);
// "LANDSCAPE" for 1, "PORTRAIT" otherwise.
std::string_view orientationName(int orientation);

}  // namespace kv::ui
