// Whole-file writes that stage the bytes beside the target and move them into place, so a
// failed write never leaves a truncated file where an earlier one stood.
#pragma once

#include <filesystem>
#include <string_view>

namespace kv {

enum class ReplacingWriteResult {
  kWritten,
  kCannotCreate,  // the target is a symbolic link or no staged file could be made beside it
  kWriteFailed,   // writing, closing or moving the staged file failed; it has been removed
};

// The staged file is named after the target with suffix appended to a unique tail.
ReplacingWriteResult writeFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                        std::string_view suffix);

}  // namespace kv
