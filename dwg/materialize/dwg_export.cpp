/*
 * Exports go through an external program in stages, and the destination is touched only by the
 * last one. exportDwg wraps exportDwgThroughBridge, which checks the destination, finds the
 * bridge, writes a staged DXF, has runDwgBridgeConvert turn it into a staged DWG, checks its
 * signature and moves it over the target. The helpers share no state: each stage hands its result
 * on as a file path, and a failed stage ends the export with a reason put in the caller's string
 * by refuseExport. The order matters, since the target is checked again after the conversion and
 * the staged file is synced before it is moved.
 */
#include "dwg/materialize/dwg_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/io/staged_output_path.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "platform/paths/executable_path.h"
#include "platform/process/restricted_process.h"

namespace kv {

namespace {

constexpr std::array<std::string_view, 7> kDwgSignatures = {"AC1014", "AC1015", "AC1018", "AC1021",
                                                            "AC1024", "AC1027", "AC1032"};
// Longest program path the lookup accepts.
constexpr std::size_t kMaxBridgeProgramPathChars = 32767;
// The part of the bridge's error log that becomes the reason.
constexpr std::size_t kMaxBridgeReasonBytes = 1024;

// Returns false so that a caller can store the reason and leave in one statement; a null error
// drops the text.
bool refuseExport(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool isRegularBridgeFile(const std::filesystem::path& path) {
  // A lookup error counts as "not a regular file". Links are followed here, unlike in
  // isRefusedDwgTarget, so a link to the bridge program is accepted.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// A directory, a symbolic link or any other non-regular file is never replaced.
bool isRefusedDwgTarget(const std::filesystem::path& path) {
  // symlink_status looks at the link itself, so a link to a regular file is still refused. A
  // target that does not exist yet is accepted.
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
  if (code || !std::filesystem::exists(status)) return false;
  return !std::filesystem::is_regular_file(status);
}

// A log shorter than the buffer makes read fail, but gcount still gives the bytes that arrived, so
// the text is cut to those. A missing log gives an empty string. "bad layer\r\nmore" becomes "bad
// layer".
std::string firstBridgeLogLine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxBridgeReasonBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The bridge creates its output owner-only; the published drawing is shared as any new file is.
bool finishStagedDwg(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail if a symbolic link has taken the place of the staged file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool synced = platform::applyDefaultFileMode(fd) && platform::syncDescriptor(fd);
  // close may overwrite errno, and the caller prints errno in its message, so the value from the
  // failed step is kept across it.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

}  // namespace

bool exportDwg(const Document& document, const std::filesystem::path& destination,
               std::string* error) {
  try {
    return exportDwgThroughBridge(destination, document, error);
  } catch (const std::exception& e) {
    // The staged file guards have already been destroyed by unwinding when the reason is stored
    // here.
    return refuseExport(error, e.what());
  }
}

bool exportDwgThroughBridge(const std::filesystem::path& destination, const Document& document,
                            std::string* error, std::chrono::milliseconds timeLimit) {
  if (destination.empty() || !destination.has_filename())
    return refuseExport(error, "Missing DWG output filename");
  // The comparison ignores case, so "plan.Dwg" passes.
  if (asciiUpperCopy(destination.extension().string()) != ".DWG")
    return refuseExport(error, "DWG destination must end with .dwg");
  std::error_code code;
  // The bridge runs in the output's folder, where a relative path would resolve differently, so
  // every path passed on is built from an absolute one.
  const std::filesystem::path target = std::filesystem::absolute(destination, code);
  if (code) return refuseExport(error, "Invalid DWG destination: " + code.message());
  if (!std::filesystem::is_directory(target.parent_path(), code))
    return refuseExport(error, "DWG output directory does not exist");
  if (isRefusedDwgTarget(target))
    return refuseExport(error, "DWG target is a directory or reparse point");
  const std::filesystem::path bridge = locateDwgExportBridge();
  if (bridge.empty())
    return refuseExport(error, "kalvenor-dwg-bridge is missing; repair the Kalvenor installation");

  const StagedFileGuard stagedDxf(makeStagedOutputPath(target, ".dxf"));
  const StagedFileGuard stagedDwg(makeStagedOutputPath(target, ".dwg"));
  const StagedFileGuard bridgeLog(makeStagedOutputPath(target, ".log"));
  std::string reason;
  if (!document.exportDxf(stagedDxf.path(), &reason)) return refuseExport(error, reason);
  struct stat info {};
  if (::stat(stagedDxf.path().c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size == 0))
    return refuseExport(error, "DWG export staging DXF is missing or empty");
  if (!runDwgBridgeConvert(bridge, stagedDxf.path(), stagedDwg.path(), bridgeLog.path(), error,
                           timeLimit))
    return false;
  if (!hasDwgVersionSignature(stagedDwg.path()))
    return refuseExport(error, "DWG export bridge returned invalid DWG signature");
  // The conversion can take minutes, long enough for something else to appear at the target, so
  // the earlier check is repeated just before the move.
  if (isRefusedDwgTarget(target))
    return refuseExport(error, "DWG destination changed during conversion");
  // The file's content is synced before the move gives it the final name. If the first step fails
  // the move is not tried, so errno belongs to the step that failed.
  if (!finishStagedDwg(stagedDwg.path()) ||
      !platform::moveDurably(stagedDwg.path(), target, platform::MoveMode::kReplaceExisting))
    return refuseExport(error,
                        "Unable to publish verified DWG (errno " + std::to_string(errno) + ")");
  return true;
}

std::filesystem::path locateDwgExportBridge() {
  if (const char* named = std::getenv("KALVENOR_DWG_BRIDGE")) {
    const std::filesystem::path path(named);
    // A variable that is set but names no regular file is not an error; the search goes on beside
    // the program.
    if (!path.empty() && isRegularBridgeFile(path)) return path;
  }
  std::filesystem::path program;
  if (!platform::executablePath(&program) || program.native().size() > kMaxBridgeProgramPathChars)
    return {};
  const std::filesystem::path beside = program.parent_path() / kDwgBridgeProgramName;
  return isRegularBridgeFile(beside) ? beside : std::filesystem::path();
}

bool runDwgBridgeConvert(const std::filesystem::path& bridge, const std::filesystem::path& inputDxf,
                         const std::filesystem::path& outputDwg,
                         const std::filesystem::path& errorLog, std::string* error,
                         std::chrono::milliseconds timeLimit) {
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(
          process,
          {bridge.string(), "--convert-dxf", "--input", inputDxf.string(), "--output",
           outputDwg.string(), "--error-log", errorLog.string()},
          outputDwg.parent_path()))
    return refuseExport(
        error, "Failed to start Kalvenor DWG bridge (errno " + std::to_string(errno) + ")");
  const int exitCode = process.wait(timeLimit);
  const std::optional<platform::RestrictedProcessOutcome> outcome = process.outcome();
  // Tested before the exit code, so a bridge ended at the time limit is reported as a timeout
  // whatever code it left.
  if (outcome && outcome->endedByUs) return refuseExport(error, "DWG export bridge timed out");
  if (exitCode == 0) return true;
  // The cast prints a negative code as a large positive number: -1 appears as 4294967295 with a
  // 32-bit unsigned.
  std::string message =
      "DWG export bridge failed (exit " + std::to_string(static_cast<unsigned>(exitCode)) + ")";
  const std::string detail = firstBridgeLogLine(errorLog);
  if (!detail.empty()) message += ": " + detail;
  return refuseExport(error, std::move(message));
}

bool hasDwgVersionSignature(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[6];
  // A file shorter than six bytes fails here. The buffer has no terminator, so the view below is
  // given its length.
  if (!in.read(head, sizeof head)) return false;
  const std::string_view signature(head, sizeof head);
  for (const std::string_view known : kDwgSignatures)
    if (signature == known) return true;
  return false;
}

}  // namespace kv
