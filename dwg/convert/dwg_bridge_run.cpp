/*
 * Finds the bridge program and has it turn one drawing into a staging file, trying a second time
 * with one worker when that might help. Each attempt clears old output, runs the child under the
 * watchdog and, on failure, builds a message from the exit tag, the last heartbeat and the error
 * log. That message decides whether a retry is worthwhile, while a separate classified failure
 * feeds the short text for the user. The side file names are derived from the staging path both in
 * BridgeRun and in bridgeArguments, and the two must agree.
 */
#include "dwg/convert/dwg_bridge_run.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "core/path/utf8_path.h"
#include "dwg/convert/bridge_heartbeat.h"
#include "dwg/convert/bridge_supervision.h"
#include "dwg/convert/converter_files.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/paths/executable_path.h"

namespace kv {

namespace {

// Appends to the full name and does not replace an extension: "a.bin" with ".heartbeat" becomes
// "a.bin.heartbeat".
std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool contains(const std::string& text, const char* piece) {
  return text.find(piece) != std::string::npos;
}

// Exit codes of the decoder (dwg/bridge/lib/failures.mjs) and of the program that starts it.
constexpr std::uint32_t kExitFailed = 1;
// bridgeExitTag tests for the same numbers as literals, so change both places together.
constexpr std::uint32_t kExitRuntimeMissing = 150;
constexpr std::uint32_t kExitOutOfMemory = 151;

// What one failed attempt means: the decoder refusing the file while it decoded it, a runtime
// that could not start, or memory running out.
DwgBridgeFailure classifyAttempt(const BridgeChildExit& exit, const std::string& phase,
                                 std::string reason) {
  DwgBridgeFailure failure;
  failure.reason = std::move(reason);
  // Must come before the tests below: a run stopped by the watchdog says nothing about the file,
  // the runtime or memory, so it keeps the default kind.
  if (exit.stoppedByWatchdog) return failure;
  // The signal is tested as well because exitCode also carries 128 + signal; signal 22 would look
  // like 150.
  if (exit.signal == 0 && exit.exitCode == kExitRuntimeMissing) {
    failure.kind = DwgBridgeFailure::Kind::kRuntimeMissing;
  } else if ((exit.signal == 0 && exit.exitCode == kExitOutOfMemory) || exit.signal == SIGKILL) {
    failure.kind = DwgBridgeFailure::Kind::kOutOfMemory;
  } else if (exit.signal == 0 && exit.exitCode == kExitFailed && phase == "decode") {
    // Exit 1 blames the drawing only while the last phase is exactly "decode". With "decode_start"
    // or "normalize" the kind stays at its default.
    failure.kind = DwgBridgeFailure::Kind::kUnreadable;
  }
  return failure;
}

// Failures that come from the drawing or the installation, not from parallel decoding.
bool retryCannotHelp(const std::string& text) {
  // The text searched is the whole message built by attempt, so this word comes from bridgeExitTag
  // and the ones below can come from the log's first line. Rewording the tag would bring the retry
  // back.
  if (contains(text, "DOTNET_RUNTIME_MISSING")) return true;
  if (contains(text, "Conflicting reserved block *Paper_Space") ||
      contains(text, "Conflicting reserved block *Model_Space"))
    return true;
  // Both parts are needed: a duplicate key other than these two blocks still gets its retry.
  return contains(text, "An item with the same key has already been added") &&
         (contains(text, "Key: *Paper_Space") || contains(text, "Key: *Model_Space"));
}

// Holds what stays the same between attempts on one drawing; worker count and label are given to
// each attempt. The attempt number and the progress fraction carry over, so a retry neither
// overwrites the first attempt's copied files nor moves the progress back.
class BridgeRun {
 public:
  BridgeRun(const std::filesystem::path& bridge, const std::filesystem::path& dwg,
            const std::filesystem::path& staging, std::uint64_t requestId, bool boundedMemory,
            std::uint32_t batchEntities, std::uint32_t timeoutMs, const DwgImportOptions* options)
      : bridge_(bridge),
        dwg_(dwg),
        staging_(staging),
        heartbeat_(withSuffix(staging, ".heartbeat")),
        errorLog_(withSuffix(staging, ".bridge-error.txt")),
        trace_(withSuffix(staging, ".bridge-trace.jsonl")),
        requestId_(requestId),
        boundedMemory_(boundedMemory),
        batchEntities_(batchEntities),
        timeoutMs_(timeoutMs),
        options_(options) {}

  const std::filesystem::path& heartbeat() const { return heartbeat_; }
  const std::filesystem::path& errorLog() const { return errorLog_; }
  double fraction() const { return fraction_; }
  // What the last failed attempt means.
  const DwgBridgeFailure& failure() const { return failure_; }

  bool attempt(std::uint32_t workers, const std::string& label, std::string& failure) {
    const int number = ++attempts_;
    // Leftovers would mislead: an old staging file could pass for success, an old heartbeat for a
    // sign of life, and an old error log would be quoted as this attempt's reason.
    for (const auto* path : {&staging_, &heartbeat_, &errorLog_, &trace_})
      removeQuietly(*path);
    // The child runs in the heartbeat's folder, where relative paths would point somewhere else.
    const std::vector<std::string> argv = bridgeArguments(
        std::filesystem::absolute(bridge_), std::filesystem::absolute(dwg_),
        std::filesystem::absolute(staging_), requestId_, workers, boundedMemory_, batchEntities_);
    BridgeChildExit exit;
    const bool ended =
        runProcessInJob(argv, exit, std::filesystem::absolute(heartbeat_), timeoutMs_,
                        [&](const BridgeHeartbeatSnapshot& snapshot, double seconds) {
                          reportHeartbeat(snapshot, seconds, workers, label);
                        });
    std::error_code missing;
    // Exit code 0 without a staging file is a failure too, reported as "exit 0". The error_code
    // form keeps the check from throwing.
    if (ended && exit.exitCode == 0 && std::filesystem::exists(staging_, missing)) {
      // The copies are made after a success as well; only the text naming them is dropped.
      std::string ignored;
      copyAttemptFiles(number, ignored);
      return true;
    }
    if (!ended && exit.stoppedByWatchdog) {
      failure = "DWG bridge stopped by explicit debug timeout";
    } else {
      // An out-of-memory exit reads, for example, "DWG bridge failed (exit 151)
      // [STATUS_NO_MEMORY]; last_phase=decode; private=1.50GiB".
      failure = "DWG bridge failed (exit " + std::to_string(exit.exitCode) + ")";
    }
    const std::string tag = bridgeExitTag(exit);
    if (!tag.empty()) failure += " [" + tag + "]";
    failure += summarizeBridgeHeartbeat(heartbeat_);
    const std::optional<std::string> line = readErrorLogFirstLine(errorLog_);
    if (line) failure += "; " + *line;
    // The reason is the log line alone, without the tag and memory figures. When no heartbeat was
    // written the phase is "startup", so a child that never started, with exit code 1, is not
    // taken for a damaged drawing.
    failure_ = classifyAttempt(exit, readBridgeHeartbeat(heartbeat_).phase, line.value_or(""));
    copyAttemptFiles(number, failure);
    return false;
  }

 private:
  void reportHeartbeat(const BridgeHeartbeatSnapshot& snapshot, double seconds,
                       std::uint32_t workers, const std::string& label) {
    if (!options_) return;
    // A retry begins again at the early phases, so the highest fraction so far is kept.
    fraction_ = std::max(fraction_, bridgePhaseProgress(snapshot.phase, seconds));
    // A worker count of 0 means none was asked for and is reported as 1.
    options_->reportProgress(0, 0, 0, fraction_, std::max<std::uint32_t>(workers, 1),
                             bridgeProgressText(snapshot, seconds, label));
  }

  // For a report at "r.json" the first attempt's copies are "r.json.bridge-attempt-1.jsonl" and
  // "r.json.bridge-attempt-1.error.txt". A path is added to the text only when its copy was made,
  // so a missing trace or log is simply not mentioned.
  void copyAttemptFiles(int number, std::string& text) const {
    if (!options_ || options_->reportJsonPath.empty()) return;
    const std::string prefix = ".bridge-attempt-" + std::to_string(number);
    const std::filesystem::path traceCopy = withSuffix(options_->reportJsonPath, prefix + ".jsonl");
    const std::filesystem::path errorCopy =
        withSuffix(options_->reportJsonPath, prefix + ".error.txt");
    if (copyBesideAndRename(trace_, traceCopy)) text += "; bridge_trace=" + pathToUtf8(traceCopy);
    if (copyBesideAndRename(errorLog_, errorCopy))
      text += "; bridge_error=" + pathToUtf8(errorCopy);
  }

  std::filesystem::path bridge_;
  std::filesystem::path dwg_;
  std::filesystem::path staging_;
  std::filesystem::path heartbeat_;
  std::filesystem::path errorLog_;
  std::filesystem::path trace_;
  std::uint64_t requestId_;
  bool boundedMemory_;
  std::uint32_t batchEntities_;
  std::uint32_t timeoutMs_;
  // Borrowed and possibly null; it must outlive the run. Null turns off both progress reports and
  // copies.
  const DwgImportOptions* options_;
  DwgBridgeFailure failure_;
  int attempts_ = 0;
  // Lies below the smallest phase value, 0.025, so the first heartbeat reported raises it.
  double fraction_ = 0.02;
};

}  // namespace

// A variable that names no existing file is passed over and the running program's folder is tried
// next. The existence checks can throw filesystem_error, which selectDwgBackend catches; an empty
// path means not found.
std::filesystem::path findDwgBridge() {
  if (const char* value = std::getenv("KALVENOR_DWG_BRIDGE")) {
    const std::filesystem::path named(value);
    if (!named.empty() && std::filesystem::exists(named)) return named;
  }
  std::filesystem::path program;
  if (platform::executablePath(&program)) {
    const std::filesystem::path beside = program.parent_path() / kDwgBridgeProgramName;
    if (std::filesystem::exists(beside)) return beside;
  }
  return {};
}

// Turns any exception into an empty path, which RequestFolder::create reports as false.
std::filesystem::path tryCreateRequestDirectory() {
  try {
    return WorkspaceSandbox::createRequestDirectory();
  } catch (...) {
    return {};
  }
}

// Releases the earlier folder first, so one object holds at most one folder at a time.
bool RequestFolder::create() {
  release();
  path_ = tryCreateRequestDirectory();
  return !path_.empty();
}

// Can be called repeatedly, since the path is cleared after the first time. It is cleared even
// when the removal failed, so the folder is not tried again.
void RequestFolder::release() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

std::vector<std::string> bridgeArguments(const std::filesystem::path& bridge,
                                         const std::filesystem::path& dwg,
                                         const std::filesystem::path& staging,
                                         std::uint64_t requestId, std::uint32_t workers,
                                         bool boundedMemory, std::uint32_t batchEntities) {
  std::vector<std::string> argv = {bridge.string(),
                                   "--input",
                                   dwg.string(),
                                   "--output",
                                   staging.string(),
                                   "--request",
                                   std::to_string(requestId),
                                   "--heartbeat",
                                   withSuffix(staging, ".heartbeat").string(),
                                   "--error-log",
                                   withSuffix(staging, ".bridge-error.txt").string(),
                                   "--diagnostics",
                                   withSuffix(staging, ".bridge-trace.jsonl").string()};
  // With 0 the option is left out and the worker count is up to the bridge.
  if (workers != 0) {
    argv.push_back("--workers");
    argv.push_back(std::to_string(workers));
  }
  // batchEntities has an effect only together with boundedMemory.
  if (boundedMemory) {
    argv.push_back("--bounded-memory");
    argv.push_back("--batch-entities");
    argv.push_back(std::to_string(batchEntities));
  }
  return argv;
}

// Only the kind without a fixed text shows the reason, so a log line such as "bad header" gives
// "the DWG reader failed: bad header".
std::string dwgBridgeFailureText(const DwgBridgeFailure& failure) {
  switch (failure.kind) {
    case DwgBridgeFailure::Kind::kUnreadable:
      return "the file is damaged or not a DWG drawing";
    case DwgBridgeFailure::Kind::kRuntimeMissing:
      return "the DWG reader's Node.js packages are missing: run scripts/run.sh once";
    case DwgBridgeFailure::Kind::kOutOfMemory:
      return "the DWG reader ran out of memory";
    case DwgBridgeFailure::Kind::kOther:
      break;
  }
  if (failure.reason.empty()) return "the DWG reader failed";
  return "the DWG reader failed: " + failure.reason;
}

// Makes at most two attempts. The error and failure pointers may be null and are written only when
// false is returned.
bool bridgeToStaging(const std::filesystem::path& bridge, const std::filesystem::path& dwg,
                     const std::filesystem::path& staging, std::uint64_t requestId,
                     std::uint32_t workers, bool boundedMemory, std::uint32_t batchEntities,
                     std::uint32_t timeoutMs, const DwgImportOptions* options, std::string* error,
                     DwgBridgeFailure* failure) {
  if (bridge.empty()) {
    if (error)
      *error = "kalvenor-dwg-bridge not found beside the running program (or KALVENOR_DWG_BRIDGE)";
    if (failure)
      *failure = {DwgBridgeFailure::Kind::kOther, "kalvenor-dwg-bridge is not installed"};
    return false;
  }
  BridgeRun run(bridge, dwg, staging, requestId, boundedMemory, batchEntities, timeoutMs, options);
  std::string first;
  if (run.attempt(workers, "", first)) {
    removeQuietly(run.heartbeat());
    return true;
  }
  // A run with one worker already was the safe mode, so repeating it is pointless. A worker count
  // of 0 still gets the retry.
  if (retryCannotHelp(first) || workers == 1) {
    if (error) *error = first;
    if (failure) *failure = run.failure();
    removeQuietly(run.heartbeat());
    // The log's first line is already part of the failure text by now. The trace file is left in
    // place.
    removeQuietly(run.errorLog());
    return false;
  }
  if (options)
    options->reportProgress(0, 0, 0, run.fraction(), 1,
                            "DWG bridge recovery: retrying single-thread safe mode");
  std::string second;
  if (run.attempt(1, "safe retry", second)) {
    removeQuietly(run.heartbeat());
    return true;
  }
  // The message keeps both attempts, while the classified failure is that of the second, which
  // replaced the first.
  if (error) *error = first + "; safe retry: " + second;
  if (failure) *failure = run.failure();
  removeQuietly(run.heartbeat());
  removeQuietly(run.errorLog());
  return false;
}

}  // namespace kv
