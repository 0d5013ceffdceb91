// The ".kvauto" marker beside an autosave: "KVAB1 <seconds> <size>\n", which ties the marker to
// the exact file it was written for. A file whose size no longer matches is not an autosave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Markers are a few dozen bytes; anything longer is not one.
inline constexpr std::size_t kMaxAutosaveMarkerBytes = 256;

struct AutosaveMarker {
  std::uint64_t seconds = 0;
  std::uint64_t size = 0;
};

// The path with ".kvauto" appended to its last component.
std::filesystem::path autosaveMarkerPath(const std::filesystem::path& path);

std::string formatAutosaveMarker(const AutosaveMarker& marker);
// A word and two unsigned decimal numbers separated by whitespace, the word exactly "KVAB1".
bool parseAutosaveMarker(std::string_view text, AutosaveMarker& marker);
// Reads the marker without following a link planted in its place.
bool readAutosaveMarker(const std::filesystem::path& markerPath, AutosaveMarker& marker);
// Writes the marker owner-only, never through a link; false (and nothing left) on any error.
bool writeAutosaveMarker(const std::filesystem::path& markerPath, const AutosaveMarker& marker);

// True when file is a ".kvbin" regular file inside folder (lexically) whose marker reads and
// names its present size.
bool isAutosaveCurrent(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace kv
