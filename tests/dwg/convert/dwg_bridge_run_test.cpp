// Bridge runs against small fake bridges: argument order, success, the single-thread safe retry
// after a crash, the failures that are not retried, the watchdog and the attempt copies.
#include "dwg/convert/dwg_bridge_run.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// A fake bridge: a shell program that records its arguments beside the staging file, then runs
// body with $4 the staging file, $8 the heartbeat, ${10} the error log and ${12} the trace.
std::filesystem::path fakeBridge(const test::TempDir& dir, const std::string& body) {
  const std::filesystem::path program = dir / "fake-bridge";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement;
  // Linux refuses to run a program still open for writing. The calls are appended, one line for
  // each run with a bar after each argument, so a retry shows as a second line.
  std::ofstream(program) << "#!/bin/sh\n"
                            "printf '%s|' \"$@\" >> \"$(dirname \"$4\")/calls.txt\"\n"
                            "echo >> \"$(dirname \"$4\")/calls.txt\"\n"
                         << body << "\n";
  ::chmod(program.c_str(), 0700);
  return program;
}

// One entry for each time the bridge was started with its staging file in this folder, in order of
// the attempts.
std::vector<std::string> calls(const std::filesystem::path& request) {
  std::vector<std::string> lines;
  std::istringstream in(test::readFileBytes(request / "calls.txt"));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The folder is declared first because both paths are built from it. The drawing holds only a
// version mark, as the fake bridges here never read it.
struct Request {
  test::TempDir dir;
  std::filesystem::path staging = dir / "document.kvdwg";
  std::filesystem::path dwg = dir / "input.dwg";
  Request() { std::ofstream(dwg) << "AC1015"; }
};

// The request number is the largest 64-bit value, which shows that it is passed on unsigned. Zero
// workers leaves out the --workers option altogether.
TEST(DwgBridgeRun, PassesTheArgumentsInOrderAndSucceedsWithAStagingFile) {
  test::TempDir programs;
  Request request;
  const auto bridge = fakeBridge(programs,
                                 "printf KVDWG01 > \"$4\"\n"
                                 "printf '{\"phase\":\"complete\"}' > \"$8\"\n"
                                 "printf 'note\\n' > \"${10}\"\nexit 0");
  std::string error = "untouched";
  ASSERT_TRUE(bridgeToStaging(bridge, request.dwg, request.staging, 18446744073709551615ull, 0,
                              true, 4096, 0, nullptr, &error));
  // Success leaves the caller's error text alone, even though the bridge wrote a note to its error
  // log. The heartbeat is removed afterwards and the log stays.
  EXPECT_EQ(error, "untouched");
  const std::string s = request.staging.string();
  EXPECT_EQ(
      calls(request.dir.path()),
      std::vector<std::string>{"--input|" + request.dwg.string() + "|--output|" + s +
                               "|--request|18446744073709551615|--heartbeat|" + s +
                               ".heartbeat|--error-log|" + s + ".bridge-error.txt|--diagnostics|" +
                               s + ".bridge-trace.jsonl|--bounded-memory|--batch-entities|4096|"});
  EXPECT_EQ(test::readFileBytes(request.staging), "KVDWG01");
  EXPECT_FALSE(std::filesystem::exists(s + ".heartbeat"));
  EXPECT_TRUE(std::filesystem::exists(s + ".bridge-error.txt"));
}

TEST(DwgBridgeRun, ACrashWithFourWorkersIsRetriedOnceSingleThreaded) {
  test::TempDir programs;
  Request request;
  // The exec matters: Python takes the place of the shell, so its read of address 0 ends the
  // bridge process itself by SIGSEGV, reported as 139 (128 + 11). A shell that merely exited with
  // 139 would get no ACCESS_VIOLATION tag. With neither bounded memory nor a batch size passed,
  // ${14} is the worker count, which marks the files of each attempt.
  const auto bridge = fakeBridge(
      programs,
      "printf '{\"phase\":\"decode\",\"workingSet\":1073741824,\"privateBytes\":2147483648}' "
      "> \"$8\"\n"
      "printf 'decoder fault in %s\\nstack' \"${14}\" > \"${10}\"\n"
      "printf '{\"trace\":\"%s\"}\\n' \"${14}\" > \"${12}\"\n"
      "exec /usr/bin/python3 -c 'import ctypes; ctypes.string_at(0)'");
  // The kept copies of each attempt's trace and error log take their names from this report path.
  DwgImportOptions options(request.dir / "report.json");
  std::vector<DwgImportProgress> events;
  options.progress = [&](const DwgImportProgress& event) { events.push_back(event); };
  std::string error;
  EXPECT_FALSE(
      bridgeToStaging(bridge, request.dwg, request.staging, 7, 4, false, 0, 0, &options, &error));
  const std::string r = (request.dir / "report.json").string();
  // Both attempts fail with the same words up to the worker count. Only the first line of the
  // error log is quoted, so "stack" appears in the copied file but not in the message.
  const std::string first =
      "DWG bridge failed (exit 139) [ACCESS_VIOLATION]; last_phase=decode; "
      "private=2.00GiB; working_set=1.00GiB; decoder fault in ";
  EXPECT_EQ(error, first + "4; bridge_trace=" + r + ".bridge-attempt-1.jsonl; bridge_error=" + r +
                       ".bridge-attempt-1.error.txt; safe retry: " + first +
                       "1; bridge_trace=" + r + ".bridge-attempt-2.jsonl; bridge_error=" + r +
                       ".bridge-attempt-2.error.txt");
  const auto lines = calls(request.dir.path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("|--workers|4|"), std::string::npos);
  EXPECT_NE(lines[1].find("|--workers|1|"), std::string::npos);
  // The only progress event is the one announcing the retry; this bridge ends too soon to cause
  // others.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "DWG bridge recovery: retrying single-thread safe mode");
  EXPECT_EQ(events[0].workers, 1u);
  EXPECT_DOUBLE_EQ(events[0].fraction, 0.02);
  // The second attempt writes to the same trace and log paths as the first, so the copies are what
  // keeps the first attempt's evidence.
  EXPECT_EQ(test::readFileBytes(r + ".bridge-attempt-1.jsonl"), "{\"trace\":\"4\"}\n");
  EXPECT_EQ(test::readFileBytes(r + ".bridge-attempt-2.jsonl"), "{\"trace\":\"1\"}\n");
  EXPECT_EQ(test::readFileBytes(r + ".bridge-attempt-2.error.txt"), "decoder fault in 1\nstack");
  const std::string s = request.staging.string();
  // After the failure the error log beside the staging file is gone, unlike after a success, while
  // the trace stays there.
  EXPECT_FALSE(std::filesystem::exists(s + ".heartbeat"));
  EXPECT_FALSE(std::filesystem::exists(s + ".bridge-error.txt"));
  EXPECT_TRUE(std::filesystem::exists(s + ".bridge-trace.jsonl"));
}

TEST(DwgBridgeRun, RuntimeFailuresAndSingleWorkerRunsAreNotRetriedButWorkerZeroIs) {
  test::TempDir programs;
  struct Case {
    std::string body;
    std::uint32_t workers;
    std::size_t attempts;
    std::string error;
    // What the failure means to the person who opened the drawing.
    std::string meaning;
  };
  // Whether a run is repeated depends on the worker count and on the failure. Exit 3 with one
  // worker has no safer mode to fall back to; exit 150 and the reserved block conflict end after
  // one attempt despite four workers. Exit 0 counts as a failure because no staging file was
  // written, and with zero workers it is tried again with one.
  const Case cases[] = {
      {"exit 150", 4, 1,
       "DWG bridge failed (exit 150) [DOTNET_RUNTIME_MISSING (exit 150): DWG bridge runtime is "
       "incomplete. Reinstall Node.js 20 and the bridge packages (npm ci).]; last_phase=startup",
       "the DWG reader's Node.js packages are missing: run scripts/run.sh once"},
      {"exit 3", 1, 1, "DWG bridge failed (exit 3); last_phase=startup", "the DWG reader failed"},
      {"printf 'Conflicting reserved block *Paper_Space' > \"${10}\"; exit 2", 4, 1,
       "DWG bridge failed (exit 2); last_phase=startup; Conflicting reserved block *Paper_Space",
       "the DWG reader failed: Conflicting reserved block *Paper_Space"},
      {"exit 0", 0, 2,
       "DWG bridge failed (exit 0); last_phase=startup; safe retry: DWG bridge failed (exit 0); "
       "last_phase=startup",
       "the DWG reader failed"},
      {"exit 151", 2, 2,
       "DWG bridge failed (exit 151) [STATUS_NO_MEMORY]; last_phase=startup; safe retry: DWG "
       "bridge failed (exit 151) [STATUS_NO_MEMORY]; last_phase=startup",
       "the DWG reader ran out of memory"},
      // Exit 1 is a file the decoder refused only while it decoded it.
      {"printf '{\"phase\":\"decode\"}' > \"$8\"; printf 'DWG decode failed\\n' > \"${10}\"; exit "
       "1",
       1, 1, "DWG bridge failed (exit 1); last_phase=decode; DWG decode failed",
       "the file is damaged or not a DWG drawing"},
      {"printf 'cannot create the staging file\\n' > \"${10}\"; exit 1", 1, 1,
       "DWG bridge failed (exit 1); last_phase=startup; cannot create the staging file",
       "the DWG reader failed: cannot create the staging file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A new folder for each case keeps calls.txt from counting the attempts of the case before.
    // The script in the shared programs folder is simply overwritten.
    Request request;
    std::string error;
    DwgBridgeFailure failure;
    EXPECT_FALSE(bridgeToStaging(fakeBridge(programs, c.body), request.dwg, request.staging, 1,
                                 c.workers, false, 0, 0, nullptr, &error, &failure));
    // The error holds the technical details of each attempt, while the failure is turned into one
    // sentence for the user.
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dwgBridgeFailureText(failure), c.meaning);
    const auto lines = calls(request.dir.path());
    ASSERT_EQ(lines.size(), c.attempts);
    // Zero workers shows as an absent option on the first call, but the retry always names one
    // worker.
    EXPECT_EQ(lines[0].find("--workers") == std::string::npos, c.workers == 0);
    if (c.attempts == 2) {
      EXPECT_NE(lines[1].find("|--workers|1|"), std::string::npos);
    }
  }
}

// Looks through the command line of each entry in /proc. The argument must be a single one, since
// arguments are separated there by zero bytes and a text spanning two would not be found.
bool processWithArgumentRuns(const std::string& argument) {
  DIR* proc = ::opendir("/proc");
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    const std::string cmdline =
        test::readFileBytes(std::string("/proc/") + entry->d_name + "/cmdline");
    if (cmdline.find(argument) != std::string::npos) found = true;
  }
  ::closedir(proc);
  return found;
}

TEST(DwgBridgeRun, TheWatchdogStopsASilentBridgeAndLeavesNoProcess) {
  test::TempDir programs;
  Request request;
  // The marker is both a valid sleep time of over an hour and unique to this test process: process
  // 1234 gives 4242.41234. Through exec it becomes an argument of the bridge process itself.
  const std::string marker = "4242.4" + std::to_string(::getpid());
  const auto bridge = fakeBridge(programs, "exec /bin/sleep " + marker);
  std::string error;
  // The time-out is 200 ms, and sleep writes no heartbeat, so the watchdog has no sign of life to
  // go by.
  EXPECT_FALSE(
      bridgeToStaging(bridge, request.dwg, request.staging, 1, 1, false, 0, 200, nullptr, &error));
  EXPECT_EQ(error,
            "DWG bridge stopped by explicit debug timeout [DEBUG_TIMEOUT]; "
            "last_phase=startup");
  // Checked straight after the return, with no grace period: the process must have been ended by
  // then, not merely signalled. A zombie would go unnoticed, as its command line reads empty.
  EXPECT_FALSE(processWithArgumentRuns(marker));
}

TEST(DwgBridgeRun, MissingBridgeAndItsLookup) {
  test::TempDir dir;
  std::string error;
  // An empty path is what the lookup returns when it finds nothing, so the two fit together
  // without a check in between.
  EXPECT_FALSE(bridgeToStaging({}, dir / "a.dwg", dir / "document.kvdwg", 1, 0, false, 0, 0,
                               nullptr, &error));
  EXPECT_EQ(error,
            "kalvenor-dwg-bridge not found beside the running program (or KALVENOR_DWG_BRIDGE)");
  // An empty file without execute permission is enough, as the lookup does not try to run what it
  // finds.
  std::ofstream(dir / "bridge") << "";
  {
    // The inner block restores the variable before the second value is set below.
    test::ScopedVariable variable("KALVENOR_DWG_BRIDGE", (dir / "bridge").c_str());
    EXPECT_EQ(findDwgBridge(), dir / "bridge");
  }
  // A variable naming nothing falls through to the program's folder, which holds no bridge.
  test::ScopedVariable variable("KALVENOR_DWG_BRIDGE", (dir / "missing").c_str());
  EXPECT_EQ(findDwgBridge(), std::filesystem::path());
  // Two calls in a row must give different folders, so that requests do not share staging files.
  const std::filesystem::path folder = tryCreateRequestDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_NE(folder, tryCreateRequestDirectory());
}

}  // namespace
}  // namespace kv
