// Durable renames for the version store and its users.
#include "kalvgit/write_through_move.h"

#include "platform/fs/move_file.h"

namespace kv {

bool moveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                          bool replaceExisting) {
  return platform::moveDurably(
      from, to,
      replaceExisting ? platform::MoveMode::kReplaceExisting : platform::MoveMode::kCreateOnly);
}

}  // namespace kv
