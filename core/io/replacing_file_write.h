// Whole-file writes that stage the bytes beside the target, flush them and move them into place,
// so a failed or interrupted write never leaves a truncated file where an earlier one stood.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

enum class ReplacingWriteResult {
  kWritten,
  kCannotCreate,  // the target is a symbolic link or no staged file could be made beside it
  kWriteFailed,   // writing, flushing or closing the staged file failed; it has been removed
  kMoveFailed,    // the staged file could not replace the target; it has been removed
};

enum class ReplacedFileAccess {
  kUmask,      // the mode a newly created file gets from the process's umask
  kOwnerOnly,  // 0600, for files that hold one user's preferences
};

// The staged file is named after the target with suffix appended to a unique tail. On
// kMoveFailed *moveFailure (when given) holds the system's reason.
ReplacingWriteResult writeFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                        std::string_view suffix,
                                        ReplacedFileAccess access = ReplacedFileAccess::kUmask,
                                        std::string* moveFailure = nullptr);

}  // namespace kv
