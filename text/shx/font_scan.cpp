/*
 * Walks folders for files with the ".shx" extension and keeps those whose size and first line fit
 * an SHX font. collectShxFiles passes one ScanState through walk and offer, so the limits, the
 * counts and the set of seen paths span all roots. Once truncated is set, the walk and the
 * remaining roots are abandoned, and what was found so far is still sorted and returned.
 */
#include "text/shx/font_scan.h"

#include <algorithm>
#include <istream>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"
#include "text/ascii_text.h"
#include "text/shx/internal/shx_paths.h"

namespace kv::shx {
namespace {

struct ScanState {
  FontScanResult result;
  std::set<std::string> seen;  // lexically normal path texts already examined
  std::uint64_t fileLimit = 1;
  std::uint64_t entryLimit = 64;
};

void offer(ScanState& state, const std::filesystem::path& path) {
  if (toLowerAscii(path.extension().native()) != ".shx") return;
  if (!state.seen.insert(path.lexically_normal().native()).second) return;
  FontScanResult& result = state.result;
  // Wrong extensions and repeated paths return earlier and use up none of the limit. With a limit
  // of 1, the second distinct ".shx" path sets truncated.
  if (result.candidates >= state.fileLimit) {
    result.truncated = true;
    return;
  }
  ++result.candidates;
  FontFileCandidate file;
  const std::optional<std::string> name = internal::utf8Text(path.filename());
  if (name && isCandidateFontFile(path, &file.bytes) && isShxFile(path, &file.header)) {
    file.path = path;
    file.name = *name;
    result.files.push_back(std::move(file));
    return;
  }
  ++result.rejected;
}

void walk(ScanState& state, const std::filesystem::path& root) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(
      root, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // The entry that breaks the limit is counted too: with a limit of 64 the walk stops with
    // visited at 65.
    if (++state.result.visited > state.entryLimit) {
      state.result.truncated = true;
      return;
    }
    if (it.depth() >= kScanDepth) it.disable_recursion_pending();
    std::error_code entryError;
    // Links are neither entered nor offered, which keeps the walk out of loops and inside its
    // root.
    if (it->is_symlink(entryError) || entryError) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(entryError) && !entryError) {
      offer(state, it->path());
      if (state.result.truncated) return;
    }
  }
}

}  // namespace

bool isCandidateFontFile(const std::filesystem::path& path, std::uint64_t* bytes) {
  std::error_code error;
  // Tested first, because is_regular_file and file_size follow links and would describe the
  // target.
  if (std::filesystem::is_symlink(path, error) || error) return false;
  if (!std::filesystem::is_regular_file(path, error) || error) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size < kMinFontFileBytes || size > kMaxFontFileBytes) return false;
  if (bytes != nullptr) *bytes = size;
  return true;
}

bool isShxFile(const std::filesystem::path& path, std::string* header) {
  if (!isCandidateFontFile(path, nullptr)) return false;
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  if (platform::openRegularFile(path, platform::FollowLinks::kNo, &fd, &size) !=
      platform::RegularFileOpen::kOpened)
    return false;
  platform::DescriptorInputBuffer input(fd.get());
  std::istream in(&input);
  char buffer[kSignatureReadBytes];
  in.read(buffer, sizeof buffer);
  // A file shorter than the buffer ends the read early, and gcount still gives the bytes that
  // arrived.
  const std::string_view head(buffer, static_cast<std::size_t>(in.gcount()));
  if (head.size() < 8 || !head.starts_with("AutoCAD-")) return false;
  const std::size_t end = head.find_first_of(std::string_view("\r\n\x1A", 3));
  // "AutoCAD-86 shapes V1.0" ends at offset 22 and passes; without " V1.0" it would end at 17 and
  // fail.
  if (end == std::string_view::npos || end < kMinSignatureLineBytes) return false;
  const std::string line(head.substr(0, end));
  const std::string lower = toLowerAscii(line);
  if (lower.find("shapes") == std::string::npos && lower.find("unifont") == std::string::npos &&
      lower.find("bigfont") == std::string::npos) {
    return false;
  }
  if (header != nullptr) *header = line;
  return true;
}

FontScanResult collectShxFiles(const std::vector<std::filesystem::path>& roots,
                               std::uint64_t maxFiles) {
  ScanState state;
  state.fileLimit = maxFiles == 0 ? 1 : std::min(maxFiles, kMaxScanFiles);
  // Ten files allow 640 entries; from 15625 files on, the fixed maximum applies. The file limit is
  // capped first, so the product cannot overflow.
  state.entryLimit = std::min(64 * state.fileLimit, kMaxScanEntries);
  for (const std::filesystem::path& root : roots) {
    std::error_code error;
    if (std::filesystem::is_symlink(root, error) || error) continue;
    const std::filesystem::file_status status = std::filesystem::status(root, error);
    if (error) continue;
    if (std::filesystem::is_regular_file(status)) offer(state, root);
    if (std::filesystem::is_directory(status)) walk(state, root);
    if (state.result.truncated) break;
  }
  // Makes the order independent of how directories list their entries; the path decides between
  // equal names.
  std::sort(state.result.files.begin(), state.result.files.end(),
            [](const FontFileCandidate& a, const FontFileCandidate& b) {
              if (a.name != b.name) return a.name < b.name;
              return a.path.native() < b.path.native();
            });
  return std::move(state.result);
}

}  // namespace kv::shx
