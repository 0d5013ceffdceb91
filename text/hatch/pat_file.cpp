// Loading PAT files and folders of them into the pattern library.
#include <algorithm>
#include <system_error>

#include "core/text/ascii_trim.h"
#include "core/text/ascii_upper.h"
#include "platform/fs/bounded_file_read.h"
#include "text/hatch/hatch_pattern_library.h"
#include "text/hatch/pat_text.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// These messages are shared by several refusals in loadPatFile, so one text can stand for more
// than one cause.
constexpr char kPatNotRegular[] = "PAT file must be a regular, non-symlink file";
constexpr char kPatTooLarge[] = "PAT file exceeds 4 MiB or is unreadable";
constexpr char kPatCannotOpen[] = "Cannot open PAT file";
constexpr char kPatInvalidText[] = "Invalid or oversized PAT text";
constexpr char kPatNoPatterns[] = "PAT has no valid line patterns";

// The constant false return lets a caller set the message and leave in a single statement; a null
// error just drops the message.
bool failPatLoad(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// symlink_status looks at the path itself, while status follows a link and would report its
// target. The link test therefore has to come first. A missing path also gives false.
bool isPlainRegularFile(const fs::path& path) {
  std::error_code failure;
  const fs::file_status own = fs::symlink_status(path, failure);
  if (failure || fs::is_symlink(own)) return false;
  const fs::file_status followed = fs::status(path, failure);
  return !failure && fs::is_regular_file(followed);
}

}  // namespace

// *error is written only on failure and *stats only on success, where it is overwritten rather
// than added to.
bool HatchPatternLibrary::loadPatFile(const fs::path& path, PatLoadStats* stats,
                                      std::string* error) {
  if (!isPlainRegularFile(path)) return failPatLoad(error, kPatNotRegular);
  std::error_code failure;
  // The size is asked for first so that an oversized file is refused before its bytes are read;
  // exactly 4 MiB still passes.
  const std::uintmax_t size = fs::file_size(path, failure);
  if (failure || size > kMaxPatFileBytes) return failPatLoad(error, kPatTooLarge);
  // Read through a descriptor opened without following links and checked again, so the bytes
  // parsed are those of the file checked above.
  std::string bytes;
  switch (platform::readRegularFileNoFollow(path, kMaxPatFileBytes, &bytes)) {
    case platform::BoundedReadResult::kRead:
      break;
    case platform::BoundedReadResult::kNotRegular:
      return failPatLoad(error, kPatNotRegular);
    case platform::BoundedReadResult::kTooLarge:
      return failPatLoad(error, kPatTooLarge);
    case platform::BoundedReadResult::kCannotOpen:
    case platform::BoundedReadResult::kReadFailed:
      return failPatLoad(error, kPatCannotOpen);
  }
  // Parsing starts from an empty map, so parsePatText counts as replaced only redefinitions inside
  // this file. If the file defines one name twice and the library already holds it, loaded is 2
  // and replaced is 1 + 1 = 2.
  std::map<std::string, HatchPatternDefinition> patterns;
  PatLoadStats counts;
  if (!parsePatText(bytes, patterns, counts)) return failPatLoad(error, kPatInvalidText);
  // A text whose patterns were all rejected ends here too, and the caller does not receive the
  // rejected count.
  if (patterns.empty()) return failPatLoad(error, kPatNoPatterns);
  counts.replaced += store(patterns);
  if (stats) *stats = counts;
  return true;
}

std::uint64_t HatchPatternLibrary::loadPatFolder(const fs::path& folder) {
  std::error_code failure;
  if (!fs::is_directory(folder, failure)) return 0;
  std::vector<fs::path> files;
  fs::directory_iterator it(folder, failure);
  for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
    const std::string extension = asciiUpperCopy(trimAsciiSpace(it->path().extension().string()));
    if (extension == ".PAT" && isPlainRegularFile(it->path())) files.push_back(it->path());
  }
  // A listing that breaks off part way loads nothing, because no file is read until the list is
  // complete.
  if (failure) return 0;
  // directory_iterator gives entries in no specified order, so the sort decides which file wins a
  // shared name.
  std::sort(files.begin(), files.end());
  std::uint64_t loaded = 0;
  for (const fs::path& file : files) {
    PatLoadStats stats;
    // A file that fails is passed over and the remaining files still load.
    if (loadPatFile(file, &stats)) loaded += stats.loaded;
  }
  return loaded;
}

}  // namespace kv
