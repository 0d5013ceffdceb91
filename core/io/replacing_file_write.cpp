#include "core/io/replacing_file_write.h"

#include <exception>

#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"

namespace kv {

ReplacingWriteResult writeFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                                        std::string_view suffix, ReplacedFileAccess access,
                                        std::string* moveFailure) {
  try {
    // A rename over a link would cut it from the file it names; such a target is refused.
    if (platform::isSymbolicLink(target)) return ReplacingWriteResult::kCannotCreate;
    std::filesystem::path stagedPath;
    platform::FileDescriptor out;
    if (!createStagedOutputFile(target, suffix, &stagedPath, &out)) {
      return ReplacingWriteResult::kCannotCreate;
    }
    StagedFileGuard guard(std::move(stagedPath));
    // The staged file is created owner-only; a shared output takes the umask's mode instead.
    if ((access == ReplacedFileAccess::kUmask && !platform::applyDefaultFileMode(out.get())) ||
        !platform::writeAll(out.get(), bytes.data(), bytes.size()) ||
        !platform::syncDescriptor(out.get()) || !out.close()) {
      return ReplacingWriteResult::kWriteFailed;
    }
    if (!platform::moveDurably(guard.path(), target, platform::MoveMode::kReplaceExisting,
                               moveFailure)) {
      return ReplacingWriteResult::kMoveFailed;
    }
    guard.clear();
    return ReplacingWriteResult::kWritten;
  } catch (const std::exception&) {
    return ReplacingWriteResult::kCannotCreate;
  }
}

}  // namespace kv
