// Once-per-user markers: a folder whose creation is the record that something happened.
#pragma once

#include <filesystem>
#include <string_view>

namespace kv::platform {

// Makes the missing parents of `folder` and the folder itself (mode 0700), opens the folder
// without following a symbolic link, and creates `markerName` inside it through that handle.
// True only when this call created the marker; false when it existed already, when the folder
// is empty, a symbolic link or cannot be made, so two processes never both get true.
bool claimMarkerFolder(const std::filesystem::path& folder, std::string_view markerName);

}  // namespace kv::platform
