// File-system steps the archive operations share: what an entry is (never through a link),
// the images of a folder, the paths that rows name, exclusive temporary files and copies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::review_archive {

enum class EntryKind { kMissing, kRegular, kOther };

// The kind of the entry itself (a link is kOther) and, for a regular file, its size. "Not
// found" (ENOENT, ENOTDIR) is kMissing; any other failure returns false with the system's text.
bool queryEntry(const std::filesystem::path& path, EntryKind& kind, std::uint64_t* size,
                std::string* reason);

// The UTF-8 names of the archive images directly in the folder: regular files with an image
// extension. Names that are not UTF-8 are no archive images. False with failurePrefix + the
// system's text when the folder cannot be listed.
bool listArchiveImages(const std::filesystem::path& root, std::vector<std::string>& names,
                       std::string* reason, std::string_view failurePrefix);

// The path a row's image value names in the folder; none for a value that is absolute, has a
// root or a drive, climbs out through "..", or is not UTF-8: such rows have no image.
std::optional<std::filesystem::path> rowImagePath(const std::filesystem::path& root,
                                                  std::string_view image);

// Whether the row's image is a non-empty regular file; false with the system's text on a query
// failure other than "not found".
bool rowImagePresent(const std::filesystem::path& root, std::string_view image, bool& present,
                     std::string* reason);

// A new file for a write under way: a stale one (or a link planted in its place) is unlinked,
// then the name is created exclusively, never through a link, with the usual file mode. The
// descriptor, or -1 with errno kept.
int createTemporaryFile(const std::filesystem::path& path);

// Copies a regular file (a link is not followed) into a new file that must not exist yet. On
// failure the new file is removed and errno says why.
bool copyFileExclusively(const std::filesystem::path& source, const std::filesystem::path& target);

// The system's text for an errno value.
std::string systemText(int error);

}  // namespace kv::review_archive
