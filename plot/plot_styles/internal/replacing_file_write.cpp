/*
 * Replaces a file by writing a staged one beside it and moving that over the target, with a guard
 * covering the staged path until the move has succeeded.
 */
#include "plot/plot_styles/internal/replacing_file_write.h"

#include <exception>

#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"

namespace kv {

ReplacingWriteResult writeFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                        std::string_view suffix) {
  try {
    // A rename over a link would cut it from the file it names; such a target is refused.
    if (platform::isSymbolicLink(target)) return ReplacingWriteResult::kCannotCreate;
    std::filesystem::path stagedPath;
    platform::FileDescriptor out;
    if (!createStagedOutputFile(target, suffix, &stagedPath, &out)) {
      return ReplacingWriteResult::kCannotCreate;
    }
    StagedFileGuard guard(std::move(stagedPath));
    // The order matters: the file is closed before the move, so an error reported only on closing
    // still stops the old target from being replaced.
    if (!platform::applyDefaultFileMode(out.get()) ||
        !platform::writeAll(out.get(), bytes.data(), bytes.size()) || !out.close() ||
        !platform::moveDurably(guard.path(), target, platform::MoveMode::kReplaceExisting)) {
      return ReplacingWriteResult::kWriteFailed;
    }
    // The path has moved to the target, so the guard must let go of it.
    guard.clear();
    return ReplacingWriteResult::kWritten;
  } catch (const std::exception&) {
    return ReplacingWriteResult::kCannotCreate;
  }
}

}  // namespace kv
