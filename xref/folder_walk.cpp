/*
 * Takes folders from a queue, so that one level is finished before the next begins, and hands each
 * readable entry to a callback that can end the whole walk.
 */
#include "xref/folder_walk.h"

#include <deque>
#include <system_error>
#include <utility>

namespace kv {

void walkFoldersBreadthFirst(
    const std::filesystem::path& root, std::uint32_t maxDepth,
    const std::function<bool(const std::filesystem::path&, std::filesystem::file_status)>& visit) {
  std::deque<std::pair<std::filesystem::path, std::uint32_t>> queue{{root, 0}};
  while (!queue.empty()) {
    auto [folder, depth] = std::move(queue.front());
    queue.pop_front();
    std::error_code error;
    std::filesystem::directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error) continue;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::filesystem::path entry = it->path();
      std::error_code statusError;
      const std::filesystem::file_status status = std::filesystem::status(entry, statusError);
      if (statusError) continue;
      if (!visit(entry, status)) return;
      // The status follows links, so linked folders are entered too and the depth limit is what
      // ends a link loop. With maxDepth 1, the folders in root are listed but not the folders
      // inside them.
      if (depth < maxDepth && std::filesystem::is_directory(status))
        queue.emplace_back(entry, depth + 1);
    }
  }
}

}  // namespace kv
