// Running the artwork converter in a request folder of the private workspace.
#include "exchange/artwork/artwork_import.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dwg/convert/fallback_converters.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/descriptor_input_buffer.h"
#include "platform/fs/file_descriptor.h"
#include "platform/paths/executable_path.h"
#include "platform/process/restricted_process.h"

namespace kv {
namespace {

constexpr char kInterchangeName[] = "art.bin";
constexpr char kErrorFileName[] = "art.error.txt";
constexpr char kSystemPython[] = "/usr/bin/python3";
constexpr char kPythonRequired[] =
    "PDF/AI import requires Python 3.9+ (/usr/bin/python3 or KALVENOR_PYTHON). Check that "
    "python3-pypdf is installed.";

[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

// The staging folder of one import; removal never follows a link the script left there.
std::unique_ptr<WorkspaceRequestFolder> makeStagingFolder() {
  try {
    return std::make_unique<WorkspaceRequestFolder>();
  } catch (const std::exception&) {
    fail("Cannot create artwork staging directory");
  }
}

std::filesystem::path scriptPath(const ArtworkImportSettings& settings) {
  std::filesystem::path script = settings.script;
  if (script.empty()) {
    std::filesystem::path executable;
    if (!platform::executablePath(&executable)) fail("Cannot locate import helper");
    script = executable.parent_path() / "tools" / "pdf_ai_import.py";
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(script, error))
    fail("Missing tools/pdf_ai_import.py; keep the tools folder beside Kalvenor");
  return script;
}

}  // namespace

// The script's child starts in its request folder, so a relative interpreter path is made
// absolute here; an unknown bare name stays as given and then fails to start.
std::vector<std::string> pythonInterpreterCommand() {
  const char* chosen = std::getenv(kArtworkPythonVariable);
  if (chosen == nullptr || *chosen == '\0') {
    // -I: Debian's packages import only under the system interpreter, and PYTHON* variables and
    // the user's site folder must not change what the script runs.
    return {kSystemPython, "-I"};
  }
  const std::string_view name(chosen);
  if (name.find('/') == std::string_view::npos) {
    const std::filesystem::path found = findExecutableOnPath(name);
    return {found.empty() ? std::string(name) : std::filesystem::absolute(found).string()};
  }
  return {std::filesystem::absolute(name).string()};
}

namespace {

// The first kMaxArtworkErrorBytes of the script's explanation on one line; empty when there is
// none.
std::string readErrorText(const std::filesystem::path& path) {
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  if (platform::openRegularFile(path, platform::FollowLinks::kNo, &fd, &size) !=
      platform::RegularFileOpen::kOpened)
    return {};
  std::string text(kMaxArtworkErrorBytes, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// The converter reads the source itself; a pipe or a device there would hold it until its time
// limit, so only a regular file is handed on.
void checkArtworkSource(const std::filesystem::path& artwork) {
  platform::FileDescriptor fd;
  std::uint64_t size = 0;
  const platform::RegularFileOpen opened =
      platform::openRegularFile(artwork, platform::FollowLinks::kYes, &fd, &size);
  if (opened != platform::RegularFileOpen::kOpened)
    fail(platform::openFailureReason(opened, artwork, "Artwork file not found"));
}

void importInto(Document& document, const std::filesystem::path& artwork,
                ArtworkImportReport* report, const ArtworkImportSettings& settings) {
  checkArtworkSource(artwork);
  const std::filesystem::path script = scriptPath(settings);
  const std::filesystem::path source = std::filesystem::absolute(artwork);
  const std::unique_ptr<WorkspaceRequestFolder> staging = makeStagingFolder();
  const std::filesystem::path interchange = staging->path() / kInterchangeName;

  std::vector<std::string> argv = pythonInterpreterCommand();
  argv.insert(argv.end(), {script.string(), source.string(), interchange.string()});
  int code = -1;
  platform::RestrictedProcess process;
  if (platform::launchRestrictedProcess(process, std::move(argv), staging->path())) {
    code = process.wait(settings.timeLimit);
    if (code == platform::kRestrictedProcessTimeoutExitCode) fail("PDF/AI import helper timed out");
  }
  if (code != 0) {
    const std::string explanation = readErrorText(staging->path() / kErrorFileName);
    fail(explanation.empty() ? kPythonRequired : explanation);
  }

  platform::FileDescriptor file;
  std::uint64_t size = 0;
  if (platform::openRegularFile(interchange, platform::FollowLinks::kNo, &file, &size) !=
      platform::RegularFileOpen::kOpened)
    fail("Invalid artwork interchange size");
  platform::DescriptorInputBuffer buffer(file.get());
  std::istream stream(&buffer);
  std::string error;
  if (!readArtworkInterchange(document, stream, size, kInterchangeName, report, &error))
    fail(error);
}

}  // namespace

bool importArtworkFile(Document& document, const std::filesystem::path& artwork,
                       ArtworkImportReport* report, std::string* error,
                       const ArtworkImportSettings& settings) {
  try {
    importInto(document, artwork, report, settings);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace kv
