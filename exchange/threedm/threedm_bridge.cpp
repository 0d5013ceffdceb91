/*
 * Reads and writes 3DM files by running a separate bridge program on files in a request folder.
 * For reading, the source is checked and copied in, the bridge turns it into a stream, and that
 * stream is parsed into the model. For writing, the request is stored in the folder, the bridge
 * produces a 3DM file, and its bytes replace the target as the last step. Both directions share
 * runBridge and report failure as false with a text in the optional reason. Exceptions derived
 * from std::exception are turned into such a failure too.
 */
#include "exchange/threedm/threedm_bridge.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/io/staged_output_path.h"
#include "exchange/threedm/threedm_stream_reader.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/large_file_read.h"
#include "platform/fs/move_file.h"
#include "platform/paths/executable_path.h"
#include "platform/process/restricted_process.h"

namespace kv {
namespace {

// Reasons for a failure of the 3DM work itself; trouble with the bridge program is worded by
// bridgeLine instead.
constexpr char kReadFailed[] = "openNURBS failed to read 3DM";
constexpr char kWriteFailed[] = "openNURBS failed to write 3DM";
// Exit codes of the bridge.
constexpr int kBridgeLibraryFailed = 2;
// Handled on the write path; when reading, this code is reported like any other unexpected exit
// code.
constexpr int kBridgeOutputTooLarge = 4;

void setReason(std::string* reason, std::string text) {
  // Callers may pass null when they do not want the text.
  if (reason) *reason = std::move(text);
}

std::string bridgeLine(const std::string& what) {
  return std::string("3DM bridge ") + kThreeDmBridgeName + " " + what;
}

// Runs the bridge to its end; returns its exit code, or -1 with *reason when it could not run or
// did not finish in time. The child and all it started are gone on return.
int runBridge(const ThreeDmBridgeSettings& settings, std::vector<std::string> arguments,
              const std::filesystem::path& folder, std::string* reason) {
  std::error_code error;
  // Checked first so that a missing program gets its own message. With the error argument a failed
  // lookup counts as missing and does not throw.
  if (!std::filesystem::is_regular_file(settings.program, error)) {
    setReason(reason, bridgeLine("is missing: " + settings.program.string()));
    return -1;
  }
  // The program's own path goes in front, so callers list just the arguments that follow it.
  arguments.insert(arguments.begin(), settings.program.string());
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process, std::move(arguments), folder)) {
    setReason(reason, bridgeLine("could not be started"));
    return -1;
  }
  const int code = process.wait(settings.timeLimit);
  // A timeout becomes -1 with its reason already set, because the callers return on a negative
  // code without adding a text.
  if (code == platform::kRestrictedProcessTimeoutExitCode) {
    setReason(reason,
              bridgeLine("timed out after " + std::to_string(settings.timeLimit.count()) + " ms"));
    return -1;
  }
  return code;
}

bool writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state that the flush keeps, so this one
  // test covers all three steps.
  return static_cast<bool>(out.flush());
}

bool readBytes(const std::filesystem::path& path, std::uint64_t limit, std::string* bytes) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  // The size is checked before the buffer is made, so an oversized file costs no memory. A file of
  // exactly `limit` bytes is accepted.
  if (error || size > limit) return false;
  std::ifstream in(path, std::ios::binary);
  bytes->resize(size);
  in.read(bytes->data(), static_cast<std::streamsize>(size));
  // A file that became shorter after its size was taken gives fewer bytes and is refused.
  return static_cast<std::uint64_t>(in.gcount()) == size;
}

bool publish(std::string_view bytes, const std::filesystem::path& target) {
  // A rename over a link would cut it from the file it names.
  if (platform::isSymbolicLink(target)) return false;
  std::filesystem::path stagedPath;
  platform::FileDescriptor out;
  if (!createStagedOutputFile(target, ".3dm.tmp", &stagedPath, &out)) return false;
  StagedFileGuard guard(std::move(stagedPath));
  // The order matters: the file is written in full and closed before the move, so an error in any
  // earlier step leaves the existing target in place.
  if (!platform::applyDefaultFileMode(out.get()) ||
      !platform::writeAll(out.get(), bytes.data(), bytes.size()) || !out.close() ||
      !platform::moveDurably(guard.path(), target, platform::MoveMode::kReplaceExisting)) {
    return false;
  }
  // After the move the staged path no longer names a file of ours, so the guard has to let go of
  // it.
  guard.clear();
  return true;
}

// Only a regular file within the size limit is copied for the bridge: a pipe or a device would
// hold the copy for ever.
bool acceptSourceFile(const std::filesystem::path& file, std::string* reason) {
  platform::FileDescriptor source;
  std::uint64_t size = 0;
  const platform::RegularFileOpen opened =
      platform::openRegularFile(file, platform::FollowLinks::kYes, &source, &size);
  // Links are followed, so a link to a regular file is accepted and its target's size is what
  // counts.
  if (opened == platform::RegularFileOpen::kOpened && size <= kMaxThreeDmInputBytes) return true;
  setReason(reason, platform::openFailureReason(opened, file, kReadFailed));
  return false;
}

}  // namespace

std::filesystem::path threeDmBridgePath() {
  // A variable that is set but empty counts as unset; the bridge is then expected beside the
  // executable.
  if (const char* chosen = std::getenv(kThreeDmBridgeVariable); chosen && *chosen) return chosen;
  return executableDirectory() / kThreeDmBridgeName;
}

bool readThreeDmFile(const std::filesystem::path& file, ThreeDmModel* model, std::string* reason,
                     const ThreeDmBridgeSettings& settings) {
  try {
    if (!acceptSourceFile(file, reason)) return false;
    std::error_code error;
    WorkspaceRequestFolder folder;
    // The copy has a fixed name, so the bridge is handed plain names within its folder and not the
    // user's path.
    if (!std::filesystem::copy_file(file, folder.path() / "model.3dm", error) || error) {
      setReason(reason, kReadFailed);
      return false;
    }
    const int code = runBridge(
        settings, {"read", "model.3dm", "model.stream", std::to_string(kMaxThreeDmInputBytes)},
        folder.path(), reason);
    // runBridge has already written the reason; setting another here would hide why the program
    // did not run or finish.
    if (code < 0) return false;
    // This code means the library could not read the file, so the message speaks of the 3DM and
    // not of the bridge.
    if (code == kBridgeLibraryFailed) {
      setReason(reason, kReadFailed);
      return false;
    }
    if (code != 0) {
      setReason(reason, bridgeLine("failed with exit code " + std::to_string(code)));
      return false;
    }
    // The stream is read whole, a few pieces at once, and parsed where it lies.
    platform::FileBytes bytes;
    const platform::BoundedReadResult read = platform::readLargeRegularFile(
        folder.path() / "model.stream", static_cast<std::size_t>(kMaxThreeDmStreamBytes),
        /*readers=*/0, &bytes);
    if (read == platform::BoundedReadResult::kTooLarge) {
      setReason(reason, bridgeLine("returned an oversized stream"));
      return false;
    }
    if (read != platform::BoundedReadResult::kRead) {
      setReason(reason, bridgeLine("wrote no stream"));
      return false;
    }
    std::string why;
    // The parser works on a view of `bytes`, so the buffer has to live until the call returns. Its
    // own explanation is added to the message.
    if (!parseThreeDmModelStream(bytes.view(), model, &why)) {
      setReason(reason, bridgeLine("returned a malformed stream: " + why));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    setReason(reason, bridgeLine(std::string("could not run: ") + e.what()));
    return false;
  }
}

bool writeThreeDmFile(std::string_view request, std::uint64_t outputLimit,
                      const std::filesystem::path& target, std::string* reason,
                      const ThreeDmBridgeSettings& settings) {
  try {
    // Refused before any work, since there would be nowhere to put the result.
    if (target.empty()) {
      setReason(reason, kWriteFailed);
      return false;
    }
    WorkspaceRequestFolder folder;
    // The request is passed as a file, like the result, so the bridge's arguments stay short
    // whatever the drawing's size.
    if (!writeBytes(folder.path() / "request.stream", request)) {
      setReason(reason, kWriteFailed);
      return false;
    }
    const int code =
        runBridge(settings, {"write", "request.stream", "model.3dm"}, folder.path(), reason);
    if (code < 0) return false;
    // A result that is too large is reported with the same text as a library failure.
    if (code == kBridgeLibraryFailed || code == kBridgeOutputTooLarge) {
      setReason(reason, kWriteFailed);
      return false;
    }
    if (code != 0) {
      setReason(reason, bridgeLine("failed with exit code " + std::to_string(code)));
      return false;
    }
    std::string bytes;
    // The bridge checks the limit too; a stream at or above it is refused here as well.
    if (!readBytes(folder.path() / "model.3dm", outputLimit == 0 ? 0 : outputLimit - 1, &bytes) ||
        !publish(bytes, target)) {
      setReason(reason, kWriteFailed);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    setReason(reason, bridgeLine(std::string("could not run: ") + e.what()));
    return false;
  }
}

}  // namespace kv
