/*
 * Keeps the list of external font folders in memory and in step with its file on disk. A lookup
 * works out the list file's path afresh and reads the file again if the cached list came from
 * another path. Saving checks the whole list first, then publishes the file, then replaces the
 * cached list and advances the font store counter. Reading is lenient and drops single bad lines,
 * while saving refuses everything at the first bad folder.
 */
#include "text/shx/external_font_folders.h"

#include <istream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/diagnostics/fail_with_reason.h"
#include "core/path/utf8_path.h"
#include "kalvgit/file_services.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/internal/shx_paths.h"

namespace kv::shx {
namespace {

// The list is read once per list file: the file moves with the cache root, which follows the
// environment like the catalog does.
struct ExternalFolderState {
  // Guards the three fields below.
  std::mutex mutex;
  // Needed beside file, because the list file's path can itself be empty and would then look the
  // same as the initial state.
  bool loaded = false;
  std::filesystem::path file;  // the list file the folders were read from or saved to
  std::vector<std::filesystem::path> folders;
};

ExternalFolderState& externalFolderState() {
  static ExternalFolderState state;
  return state;
}

// Compares paths as written, without asking the disk, so both sides must already be in
// normalFolder form for duplicates to be found.
bool contains(const std::vector<std::filesystem::path>& list, const std::filesystem::path& p) {
  for (const std::filesystem::path& item : list)
    if (item == p) return true;
  return false;
}

// One line of the list file made a folder, or empty when it is skipped.
std::filesystem::path folderOfLine(std::string_view line) {
  if (line.empty() || line.size() > kMaxExternalFolderBytes) return {};
  // A NUL would end the path early in a system call and name a different folder than the line
  // does.
  if (line.find('\0') != std::string_view::npos) return {};
  if (line.front() != '/') return {};  // absolute paths only
  std::filesystem::path folder;
  try {
    // The conversion can throw; catching it here costs one line instead of the whole list.
    folder = utf8ToPath(line);
  } catch (const std::exception&) {
    return {};
  }
  // A folder that is absent at this moment is left out of the result, though its line stays in the
  // file until the next save.
  if (!internal::isRealDirectory(folder)) return {};
  return internal::normalFolder(folder);
}

}  // namespace

std::vector<std::filesystem::path> readExternalFoldersText(std::string_view text) {
  std::vector<std::filesystem::path> folders;
  std::size_t at = 0;
  // The limit counts accepted folders, so skipped lines and duplicates use up no slot.
  while (folders.size() < kMaxExternalFontFolders && at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    // For "/a\n/b" the first pass takes "/a" and sets at to 3; the second finds no newline, takes
    // "/b" and sets at to 5, the text size, which ends the loop.
    at = end == std::string_view::npos ? text.size() : end + 1;
    // Accepts lists edited with "\r\n" line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::filesystem::path folder = folderOfLine(line);
    if (!folder.empty() && !contains(folders, folder)) folders.push_back(folder);
  }
  return folders;
}

std::vector<std::filesystem::path> readExternalFoldersFile(const std::filesystem::path& file) {
  if (file.empty()) return {};
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  if (platform::openRegularFile(file, platform::FollowLinks::kYes, &fd, &size) !=
      platform::RegularFileOpen::kOpened)
    return {};
  platform::DescriptorInputBuffer buffer(fd.get());
  std::istream in(&buffer);
  std::string text(kMaxExternalListFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's fail state, but gcount still tells how many
  // bytes arrived; the unused zero bytes are cut off here.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return readExternalFoldersText(text);
}

std::vector<std::filesystem::path> externalFontFolders() {
  ExternalFolderState& state = externalFolderState();
  const std::filesystem::path file = externalFoldersFile();
  // Held across the file read, so threads arriving together load the list once, and the returned
  // copy is made before the lock is released.
  std::lock_guard lock(state.mutex);
  if (!state.loaded || state.file != file) {
    state.folders = readExternalFoldersFile(file);
    state.file = file;
    state.loaded = true;
  }
  return state.folders;
}

bool saveExternalFontFolders(const std::vector<std::filesystem::path>& folders,
                             std::string* error) {
  // Counts the folders as given, before duplicates are dropped: 17 entries are refused even if two
  // are the same.
  if (folders.size() > kMaxExternalFontFolders)
    return failWithReason(error, "At most 16 external font folders are supported");
  std::vector<std::filesystem::path> accepted;
  std::string text;
  for (const std::filesystem::path& given : folders) {
    constexpr const char* kBadFolder =
        "External font folder is missing, inaccessible, or a symlink";
    if (given.empty()) return failWithReason(error, kBadFolder);
    std::error_code failed;
    // Relative input is made absolute because the reader skips any line that does not start with
    // '/'.
    const std::filesystem::path absolute = std::filesystem::absolute(given, failed);
    if (failed) return failWithReason(error, kBadFolder);
    const std::filesystem::path folder = internal::normalFolder(absolute);
    // Checks the normalised folder, since that is the form written to the file and compared for
    // duplicates.
    if (!internal::isRealDirectory(folder)) return failWithReason(error, kBadFolder);
    const std::optional<std::string> utf8 = internal::utf8Text(folder);
    if (!utf8) return failWithReason(error, kBadFolder);
    if (utf8->size() > kMaxExternalFolderBytes)
      return failWithReason(error, "External font folder path is too long");
    if (contains(accepted, folder)) continue;
    accepted.push_back(folder);
    text += *utf8;
    text += '\n';
  }
  const std::filesystem::path file = externalFoldersFile();
  if (file.empty()) return failWithReason(error, "Cannot open external font folder configuration");
  try {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  } catch (const std::filesystem::filesystem_error& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
  // Staged under a fresh exclusive name and moved into place in one step, so no planted link is
  // written through and a failure never leaves the list missing.
  const kalvgit::Status published = kalvgit::publishMetadataAtomically(file, text, true);
  if (!published.ok) {
    // The cause is recognised by its exact message text, so rewording it in
    // publishMetadataAtomically would turn these cases into the general message below.
    if (published.message == "Cannot stage metadata")
      return failWithReason(error, "Cannot open external font folder configuration");
    if (published.message == "Metadata staging failed")
      return failWithReason(error, "Cannot save external font folder configuration");
    return failWithReason(error, "Cannot publish external font folder configuration");
  }
  ExternalFolderState& state = externalFolderState();
  {
    // Reached only once the file is published, so a failed save leaves the cached list alone.
    // Setting file along with folders spares the next lookup a read.
    std::lock_guard lock(state.mutex);
    state.folders = std::move(accepted);
    state.file = file;
    state.loaded = true;
  }
  // Advanced after the new list is installed, so a cache that notices the new count and asks again
  // gets the new folders.
  fontStoreGeneration.fetch_add(1);
  return true;
}

}  // namespace kv::shx
