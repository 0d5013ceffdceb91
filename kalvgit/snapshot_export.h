// Exporting a commit's files into a new folder outside the project, each copied from its blob
// and verified, published by one rename; and the path and staging helpers the exports share.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "kalvgit/status.h"

namespace kv::kalvgit {

// Asked between files; true stops the export. An empty callback never stops it.
using CancelCallback = std::function<bool()>;

// Whether an export is flushed to disk before it is published. A transient copy that is removed
// again within the session (a compare's snapshot) skips the flush.
enum class ExportDurability { kFlushed, kTransient };

// Writes the files of commit id below destination, which must not exist yet and must lie
// outside the project. On any failure neither the destination nor a staging folder remains.
Status exportSnapshot(const std::filesystem::path& root, std::string_view id,
                      const std::filesystem::path& destination, const CancelCallback& cancel,
                      ExportDurability durability = ExportDurability::kFlushed);

// The elements of prefix are, one by one, the first elements of path (equal paths included).
bool pathStartsWith(const std::filesystem::path& path, const std::filesystem::path& prefix);

// Removes a staging folder and everything in it without following links; ignores every error
// and does nothing for an empty path.
void discardStagingFolder(const std::filesystem::path& folder);

}  // namespace kv::kalvgit
