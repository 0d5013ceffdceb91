// Durable renames: a file or folder is moved into place by one rename and the move is flushed
// to disk before the call returns.
#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

enum class MoveMode {
  kReplaceExisting,  // an existing target is replaced atomically
  kCreateOnly,       // an existing target makes the move fail and stays untouched
};

// Renames from -> to within one file system, then flushes the folders involved. Create-only
// moves never replace: renameat2(RENAME_NOREPLACE), else link + unlink for files.
bool moveDurably(const std::filesystem::path& from, const std::filesystem::path& to, MoveMode mode,
                 std::string* reason = nullptr);

}  // namespace kv::platform
